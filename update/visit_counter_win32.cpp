#include "update/visit_counter_win32.h"

#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/win32_text.h"

namespace {

constexpr DWORD kMostBytes = 4096;
constexpr int kLetGoMs = 1000;  // past the limit, for the request's own clean-up

// The session, closed once: by the ping when it is done, or by the watch at the deadline,
// which ends any call still waiting on it or on its request.
struct Session {
  ~Session() { Close(); }
  std::mutex lock;
  HINTERNET handle = nullptr;
  void Close() {
    std::lock_guard<std::mutex> hold(lock);
    if (handle != nullptr) InternetCloseHandle(handle);
    handle = nullptr;
  }
};

// Closes the session when the deadline passes first; ends with its owner's scope.
class Watch {
 public:
  Watch(Session& session, int limitMs) {
    thread_ = std::thread([this, &session, limitMs] {
      std::unique_lock<std::mutex> hold(lock_);
      if (!wake_.wait_for(hold, std::chrono::milliseconds(limitMs), [this] { return over_; })) session.Close();
    });
  }
  ~Watch() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      over_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool over_ = false;
  std::thread thread_;
};

void Ping(const Text& url, int limitMs) {
  Session session;  // outlives the watch
  session.handle = InternetOpenW(L"", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (session.handle == nullptr) return;
  DWORD timeout = static_cast<DWORD>(limitMs);
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT}) {
    InternetSetOptionW(session.handle, option, &timeout, sizeof timeout);
  }
  const std::wstring address = ToWide(url);
  Watch watch(session, limitMs);
  // Closing the session closes the request below it as well.
  HINTERNET resource = InternetOpenUrlW(session.handle, address.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
  if (resource != nullptr) {
    // Only what has arrived is read, and the deadline is checked between reads: a read waits
    // until all it asked for is there, Wine does not end one under way when the watch closes
    // the session, and a server that drips keeps every single wait short.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    char buffer[kMostBytes];
    DWORD total = 0;
    while (total < kMostBytes && std::chrono::steady_clock::now() < deadline) {
      DWORD available = 0, read = 0;
      if (!InternetQueryDataAvailable(resource, &available, 0, 0) || available == 0) break;
      const DWORD ask = available < kMostBytes - total ? available : kMostBytes - total;
      if (!InternetReadFile(resource, buffer, ask, &read) || read == 0) break;
      total += read;
    }
  }
}

}  // namespace

int SystemConnectedState() {
  DWORD flags = 0;
  return InternetGetConnectedState(&flags, 0);
}

namespace {
std::atomic<bool> g_assumeOnline{false};
}  // namespace

void AssumeOnlineForTests() { g_assumeOnline = true; }

int StartConnectedState() { return g_assumeOnline ? 1 : SystemConnectedState(); }

bool VisitCounterPing(const Text& url, const std::function<int()>& connectedState, int limitMs) {
  try {
    if (connectedState() != 1) return false;
    // The request runs on a thread of its own, which the caller waits for no longer than the
    // limit and a little: the library may not let go by itself (Wine, closing a request,
    // reads an endless chunked answer to its end). Such a thread is left to end on its own;
    // it touches nothing but what it shares here.
    struct Done {
      std::mutex lock;
      std::condition_variable changed;
      bool over = false;
    };
    const auto done = std::make_shared<Done>();
    std::thread([done, url, limitMs] {
      try {
        Ping(url, limitMs);
      } catch (...) {
      }
      std::lock_guard<std::mutex> hold(done->lock);
      done->over = true;
      done->changed.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(done->lock);
    done->changed.wait_for(hold, std::chrono::milliseconds(limitMs + kLetGoMs), [&] { return done->over; });
  } catch (...) {  // nothing of the counter may end the program
  }
  return true;
}
