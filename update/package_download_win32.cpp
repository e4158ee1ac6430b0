// The transfer thread owns the WinHttp session and connection; the request handle is shared
// with Stop under the mutex, so that Stop can close it to break a blocking read (WinHttp
// ends a synchronous call when its request handle is closed) and each side closes it at most
// once.
#include "update/package_download_win32.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "support/win32_text.h"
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
    if (openRequest_ != nullptr) {
      WinHttpCloseHandle(static_cast<HINTERNET>(openRequest_));
      openRequest_ = nullptr;
    }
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
  const std::wstring wideFile = ToWide(file);
  UniqueFileHandle output;
  bool complete = false;
  // Runs at every way out of the transfer: the file goes unless it is whole, then the one
  // TransferEnded.
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (openRequest_ != nullptr) WinHttpCloseHandle(static_cast<HINTERNET>(openRequest_));
      openRequest_ = nullptr;
    }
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
  // The time left until the overall limit, in whole milliseconds; 0 once it has passed.
  auto left = [&deadline] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return ms.count() > 0 ? ms.count() : 0;
  };
  UniqueWinHttp session(WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0));
  // Every wait for the server, the response's headers included, ends after the stall limit.
  const int stallMs = stallLimitMs_;
  DWORD responseMs = static_cast<DWORD>(stallMs);
  if (!session || !WinHttpSetTimeouts(session.get(), kConnectMs, kConnectMs, stallMs, stallMs) ||
      !WinHttpSetOption(session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof responseMs)) {
    return finish();
  }
  EnableCurrentTls(session.get());
  UniqueWinHttp connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return finish();
  bool stopped = false;
  HINTERNET request = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped = stop_;
    if (!stopped) openRequest_ = WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      WINHTTP_FLAG_REFRESH | (parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    request = static_cast<HINTERNET>(openRequest_);
  }
  if (stopped) return finish();
  // Stop may close the request at any time from here on; the calls below then fail and the
  // transfer ends.
  if (request == nullptr || !WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request, nullptr) || StatusCode(request) != 200) {
    return finish();
  }
  // A server that announces another size is not sending the package named.
  const int64_t announced = ContentLength(request);
  if (announced >= 0 && announced != expectedSize) return finish();

  output.reset(CreateFileW(wideFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!output) return finish();
  std::string block(kBlock, '\0');
  for (;;) {
    if (stop_) return finish();
    // No wait for the next bytes outlasts the overall limit: each read's own time-out is
    // cut to what is left of it.
    const int64_t remaining = left();
    if (remaining == 0) return finish();
    const int readMs = static_cast<int>(std::min<int64_t>(stallMs, remaining));
    if (!WinHttpSetTimeouts(request, kConnectMs, kConnectMs, stallMs, readMs)) return finish();
    // Only what has arrived is read, so that no read waits for a whole block to come in
    // however slowly it comes; the wait for data available ends with the first bytes.
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) return finish();
    DWORD read = 0;
    if (available > 0 && !WinHttpReadData(request, block.data(), (std::min)(available, kBlock), &read)) {
      return finish();
    }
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
