#include "client/started_client_win32.h"

StartedClient::StartedClient(HANDLE process) : process_(process) {
  if (!process_) return;
  // The same creation time the memory engine reads (engine/process_access_win32.cpp), so
  // that an access opened by this identity reaches this very process.
  FILETIME created{}, exited{}, kernel{}, user{};
  const DWORD id = GetProcessId(process_.get());
  if (id == 0 || !GetProcessTimes(process_.get(), &created, &exited, &kernel, &user)) {
    process_.reset();
    return;
  }
  identity_ = ProcessIdentity{id, (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime};
}

StartedClient StartedClient::Duplicate() const {
  if (!process_) return {};
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), process_.get(), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return {};
  }
  return StartedClient(copy);
}

bool StartedClient::Running() const { return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

bool StartedClient::Kill() { return Running() && TerminateProcess(process_.get(), 0) == TRUE; }
