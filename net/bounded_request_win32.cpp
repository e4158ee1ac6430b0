#include "net/bounded_request_win32.h"

#include <algorithm>
#include <atomic>

#include "support/win32_handles.h"

// What the request shares with WinHttp's callback. The owner holds one reference, the open
// handle another, given back when WinHttp reports the handle closing (after any step still
// under way inside it has ended, on Wine only then).
struct BoundedRequest::Shared {
  std::atomic<long> references{1};
  UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  UniqueHandle cancel{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  // Written by the callback before it sets `done`, read by the owner once it saw `done`.
  bool succeeded = false;
  DWORD error = 0;
  DWORD count = 0;
  DWORD unused = 0;    // where WinHttp may write a count that comes by the callback too
  std::string buffer;  // filled by a read
  std::string body;    // sent; WinHttp may hold it for as long as the request lives

  void Release() {
    if (--references == 0) delete this;
  }
  void Complete(bool ok, DWORD failure, DWORD bytes) {
    succeeded = ok;
    error = failure;
    count = bytes;
    SetEvent(done.get());
  }
};

void CALLBACK BoundedRequest::OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* shared = reinterpret_cast<Shared*>(context);
  if (shared == nullptr) return;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      shared->Complete(true, 0, 0);
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      shared->Complete(true, 0, info != nullptr ? *static_cast<const DWORD*>(info) : 0);
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      shared->Complete(true, 0, length);
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      shared->Complete(false, info != nullptr ? static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError : 0, 0);
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      shared->Release();
      break;
    default:
      break;
  }
}

BoundedRequest::BoundedRequest() : shared_(new Shared) {}

BoundedRequest::~BoundedRequest() {
  Close();
  shared_->Release();
}

bool BoundedRequest::Open(HINTERNET connection, const wchar_t* verb, const wchar_t* path, DWORD flags) {
  if (handle_ != nullptr || !shared_->done || !shared_->cancel) return false;
  HINTERNET handle = WinHttpOpenRequest(connection, verb, path, nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (handle == nullptr) return false;
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(shared_);
  if (!WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
    WinHttpCloseHandle(handle);
    return false;
  }
  ++shared_->references;  // the handle's, from the moment the callback may see it closing
  if (WinHttpSetStatusCallback(handle, OnStatus,
                               WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                               0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    WinHttpCloseHandle(handle);  // no callback: nothing will give the handle's reference back
    shared_->Release();
    return false;
  }
  handle_ = handle;
  return true;
}

void BoundedRequest::Cancel() { SetEvent(shared_->cancel.get()); }

void BoundedRequest::Close() {
  if (handle_ == nullptr) return;
  WinHttpCloseHandle(handle_);
  handle_ = nullptr;
}

// Every step: refused on a request given up or cancelled, otherwise started with the
// completion event cleared, then waited for.
template <typename Start>
BoundedRequest::Step BoundedRequest::Run(Start start, DWORD waitMs) {
  if (handle_ == nullptr || givenUp_) {
    error_ = ERROR_WINHTTP_OPERATION_CANCELLED;
    return Step::Failed;
  }
  if (WaitForSingleObject(shared_->cancel.get(), 0) == WAIT_OBJECT_0) {
    givenUp_ = true;
    return Step::Cancelled;
  }
  ResetEvent(shared_->done.get());
  if (!start()) {
    error_ = GetLastError();
    return Step::Failed;
  }
  const HANDLE events[] = {shared_->cancel.get(), shared_->done.get()};
  switch (WaitForMultipleObjects(2, events, FALSE, waitMs)) {
    case WAIT_OBJECT_0:
      givenUp_ = true;
      return Step::Cancelled;
    case WAIT_OBJECT_0 + 1:
      if (shared_->succeeded) return Step::Done;
      error_ = shared_->error;
      return Step::Failed;
    default:
      givenUp_ = true;
      return Step::TimedOut;
  }
}

BoundedRequest::Step BoundedRequest::Send(const std::string& body, DWORD waitMs) {
  return Run(
      [&] {
        shared_->body = body;
        const DWORD length = static_cast<DWORD>(shared_->body.size());
        void* data = length == 0 ? WINHTTP_NO_REQUEST_DATA : shared_->body.data();
        return WinHttpSendRequest(handle_, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, length, length,
                                  reinterpret_cast<DWORD_PTR>(shared_));
      },
      waitMs);
}

BoundedRequest::Step BoundedRequest::ReceiveResponse(DWORD waitMs) {
  return Run([&] { return WinHttpReceiveResponse(handle_, nullptr); }, waitMs);
}

BoundedRequest::Step BoundedRequest::QueryDataAvailable(DWORD waitMs, DWORD& available) {
  available = 0;
  const Step step = Run([&] { return WinHttpQueryDataAvailable(handle_, &shared_->unused); }, waitMs);
  if (step == Step::Done) available = shared_->count;
  return step;
}

BoundedRequest::Step BoundedRequest::Read(DWORD size, DWORD waitMs, std::string& out) {
  out.clear();
  const Step step = Run(
      [&] {
        shared_->buffer.assign(size, '\0');
        return WinHttpReadData(handle_, shared_->buffer.data(), size, &shared_->unused);
      },
      waitMs);
  if (step == Step::Done) out.assign(shared_->buffer.data(), (std::min<DWORD>)(shared_->count, size));
  return step;
}
