// The transfer thread owns the WinHttp session, connection and request. The request is
// asynchronous underneath and each of its waits is ours (net/bounded_request_win32.h): Stop
// cancels it under the mutex, which ends the wait under way at once, whatever the platform
// does with a closed handle (Wine goes on waiting inside the library; the transfer no longer
// waits with it).
#include "update/package_download_win32.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "support/win32_text.h"
#include "net/bounded_request_win32.h"
#include "net/winhttp_tls_win32.h"
#include "support/win32_handles.h"

namespace {

struct WinHttpCloser {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using UniqueWinHttp = UniqueWin32<HINTERNET, WinHttpCloser, nullptr>;

constexpr DWORD kBlock = 64 * 1024;
constexpr int kConnectMs = 15000;

// Content-Length as a 64-bit number; -1 when absent.
int64_t ContentLength(HINTERNET request) {
  wchar_t text[32];
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return -1;
  }
  return _wcstoi64(text, nullptr, 10);
}

DWORD StatusCode(HINTERNET request) {
  DWORD status = 0, size = sizeof status;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  return status;
}

}  // namespace

PackageDownload::~PackageDownload() { Stop(); }

bool PackageDownload::Start(const Text& url, const FilePath& file, int64_t expectedSize, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) return false;
  if (thread_.joinable()) thread_.join();  // the last transfer, already past its end
  running_ = true;
  stop_ = false;
  succeeded_ = false;
  received_ = 0;
  try {
    thread_ = std::thread([this, url, file, expectedSize, handler = std::move(handler)] {
      Run(url, file, expectedSize, handler);
    });
  } catch (...) {  // no thread: no transfer
    running_ = false;
    return false;
  }
  return true;
}

int64_t PackageDownload::OverallLimitMs(int64_t size) const {
  return overallBaseMs_ + size * 1000 / kSlowestBytesPerSecond;
}

int64_t PackageDownload::BytesReceived() const { return received_; }
bool PackageDownload::Succeeded() const { return succeeded_; }
bool PackageDownload::Running() const { return running_; }

void PackageDownload::Stop() {
  stop_ = true;
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (openRequest_ != nullptr) openRequest_->Cancel();
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) return;  // from the handler
    finished = std::move(thread_);
  }
  if (finished.joinable()) finished.join();
}

// Nothing thrown on the way (no memory, a handler's failure) leaves the thread: the transfer
// then ends as failed, reported once.
void PackageDownload::Run(const Text& url, const FilePath& file, int64_t expectedSize, const Handler& handler) {
  bool ended = false;
  try {
    Transfer(url, file, expectedSize, [&](Event event) {
      if (event == Event::TransferEnded) ended = true;
      if (handler) handler(event);
    });
    return;
  } catch (...) {
  }
  succeeded_ = false;
  try {
    if (!ended && handler) handler(Event::TransferEnded);
  } catch (...) {
  }
  running_ = false;
}

void PackageDownload::Transfer(const Text& url, const FilePath& file, int64_t expectedSize, const Handler& handler) {
  using Step = BoundedRequest::Step;
  const std::wstring wideFile = ToWide(file);
  UniqueFileHandle output;
  bool complete = false;
  BoundedRequest request;  // outlives `finish`, which takes it back from Stop's reach
  // Runs at every way out of the transfer: the file goes unless it is whole, then the one
  // TransferEnded.
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      openRequest_ = nullptr;
    }
    request.Close();
    if (output) {
      const bool closed = CloseHandle(output.release()) != FALSE;
      complete = complete && closed;
      if (!complete) DeleteFileW(wideFile.c_str());
    }
    succeeded_ = complete && !stop_;
    if (handler) handler(Event::TransferEnded);
    running_ = false;
  };

  const std::wstring wideUrl = ToWide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (wideUrl.empty() || !WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts)) return finish();
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo != nullptr) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  if (expectedSize <= 0) return finish();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(OverallLimitMs(expectedSize));
  // The wait a step gets: its own bound, or the time left until the overall limit when that is
  // less; 0 once the limit has passed.
  auto waitFor = [&deadline](int64_t boundMs) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::max<int64_t>(0, std::min<int64_t>(boundMs, left.count())));
  };
  UniqueWinHttp session(WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
  // Every wait for the server, the response's headers included, ends after the stall limit,
  // and none outlasts the overall limit: a server that sends its headers or its body a byte at
  // a time trips no time-out of the library's.
  const int stallMs = stallLimitMs_;
  DWORD responseMs = static_cast<DWORD>(stallMs);
  if (!session || !WinHttpSetTimeouts(session.get(), kConnectMs, kConnectMs, stallMs, stallMs) ||
      !WinHttpSetOption(session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof responseMs)) {
    return finish();
  }
  EnableCurrentTls(session.get());
  UniqueWinHttp connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_ || !request.Open(connection.get(), L"GET", path.c_str(),
                               WINHTTP_FLAG_REFRESH |
                                   (parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0))) {
      return finish();
    }
    openRequest_ = &request;
  }
  // Stop may cancel the request at any time from here on; the step under way then ends at
  // once and the transfer with it. Sending takes the name's resolution and the connection
  // as well.
  if (request.Send({}, waitFor(2 * kConnectMs + stallMs)) != Step::Done ||
      request.ReceiveResponse(waitFor(stallMs)) != Step::Done || StatusCode(request.Handle()) != 200) {
    return finish();
  }
  // A server that announces another size is not sending the package named.
  const int64_t announced = ContentLength(request.Handle());
  if (announced >= 0 && announced != expectedSize) return finish();

  output.reset(CreateFileW(wideFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!output) return finish();
  std::string block;
  for (;;) {
    if (stop_) return finish();
    // Only what has arrived is read, so that no read waits for a whole block to come in
    // however slowly it comes; the wait for data available ends with the first bytes.
    // The library's own timer for each wait runs out just after ours (kLibraryTimerAfterMs).
    auto libraryTimer = [&](DWORD wait) {
      return WinHttpSetTimeouts(request.Handle(), kConnectMs, kConnectMs, stallMs,
                                static_cast<int>(wait + kLibraryTimerAfterMs)) != FALSE;
    };
    DWORD wait = waitFor(stallMs);
    if (wait == 0 || !libraryTimer(wait)) return finish();
    DWORD available = 0;
    if (request.QueryDataAvailable(wait, available) != Step::Done) return finish();
    if (available == 0) break;
    wait = waitFor(stallMs);
    if (wait == 0 || !libraryTimer(wait)) return finish();
    if (request.Read((std::min)(available, kBlock), wait, block) != Step::Done) return finish();
    const DWORD read = static_cast<DWORD>(block.size());
    if (read == 0) break;
    if (received_ + read > expectedSize) return finish();  // more than named: nothing of it is kept
    DWORD written = 0;
    if (!WriteFile(output.get(), block.data(), read, &written, nullptr) || written != read) return finish();
    received_ += read;
    if (handler) handler(Event::DataReceived);
  }
  complete = received_ == expectedSize;
  finish();
}
