// WebRequest over WinHttp, synchronous: session, connection and request handles live for
// one call and close in the order request, connection, session. Certificate checking is
// left as WinHttp has it (on); a TLS failure at sending or receiving ends the request with
// the certificate failure text.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/request_headers.h"
#include "net/response_text.h"
#include "net/web_request.h"
#include "net/winhttp_tls_win32.h"
#include "support/regex_object.h"
#include "support/win32_handles.h"

namespace {

struct WinHttpCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using UniqueInternet = UniqueWin32<HINTERNET, WinHttpCloser, nullptr>;

std::wstring Wide(const Text& text) {
  const std::u16string units = GbkToUtf16(text);
  return std::wstring(units.begin(), units.end());
}

std::wstring Wide(const wchar_t* start, DWORD length) {
  return start == nullptr ? std::wstring() : std::wstring(start, length);
}

Text Narrow(const wchar_t* start, DWORD length) {
  return start == nullptr ? Text() : Utf16ToGbk(std::u16string(start, start + length));
}

// The calling thread's own window messages. The request runs on worker threads as well,
// so this never goes through the main window's message hook.
void PumpOwnMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool IsTlsFailure(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return true;
    default:
      return false;
  }
}

bool SetDwordOption(HINTERNET handle, DWORD option, DWORD value) {
  return WinHttpSetOption(handle, option, &value, sizeof value) != FALSE;
}

// The request handle, closed at most once: by the request itself, or by the watch below
// when the whole request takes too long (WinHttp then ends the call that waits on it).
class ClosableRequest {
 public:
  ClosableRequest() = default;
  ~ClosableRequest() { Close(); }
  ClosableRequest(const ClosableRequest&) = delete;
  ClosableRequest& operator=(const ClosableRequest&) = delete;
  void Set(HINTERNET handle) {
    std::lock_guard<std::mutex> hold(lock_);
    handle_ = handle;
  }
  HINTERNET Get() {
    std::lock_guard<std::mutex> hold(lock_);
    return handle_;
  }
  void Close() {
    std::lock_guard<std::mutex> hold(lock_);
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  std::mutex lock_;
  HINTERNET handle_ = nullptr;
};

// Closes the request when the deadline passes before the request is over.
class DeadlineWatch {
 public:
  DeadlineWatch(ClosableRequest& request, std::chrono::steady_clock::time_point deadline, bool& timedOut)
      : request_(request), timedOut_(timedOut) {
    thread_ = std::thread([this, deadline] {
      std::unique_lock<std::mutex> hold(lock_);
      if (wake_.wait_until(hold, deadline, [this] { return over_; })) return;
      timedOut_ = true;
      request_.Close();
    });
  }
  ~DeadlineWatch() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      over_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  DeadlineWatch(const DeadlineWatch&) = delete;
  DeadlineWatch& operator=(const DeadlineWatch&) = delete;

 private:
  ClosableRequest& request_;
  bool& timedOut_;  // written by the watch only before the destructor's join
  std::mutex lock_;
  std::condition_variable wake_;
  bool over_ = false;
  std::thread thread_;
};

// How near the deadline an end of the read counts as the deadline's: the library's timer
// and the watch may end a wait a moment before this clock reaches it.
constexpr std::chrono::milliseconds kDeadlineMargin{50};

// `deadline` bounds the whole read when the request has one: each wait for more of the
// body gets only the time left until it, since under Wine closing the handle from the watch
// does not end a wait already under way (a server that sends a byte every few seconds would
// hold the read until its next byte). `ranOut` is set when the deadline ended the read.
std::string ReadBody(HINTERNET request, WebRequestOptions& options, int phaseMs,
                     const std::chrono::steady_clock::time_point* deadline, bool& ranOut) {
  std::string body;
  const size_t limit = options.maxBodyBytes;
  for (;;) {
    bool waitCutByDeadline = false;
    if (deadline != nullptr) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        ranOut = true;
        break;
      }
      const int waitMs = static_cast<int>((std::min<long long>)(phaseMs, left));
      waitCutByDeadline = waitMs < phaseMs;
      if (!WinHttpSetTimeouts(request, phaseMs, phaseMs, phaseMs, waitMs)) break;
    }
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) {
      // A wait cut short at the deadline fails like any other: a failed wait that the deadline
      // shortened is the deadline's (the library's timer, or the watch closing the handle, may
      // end it a moment before this clock reaches the deadline).
      ranOut = deadline != nullptr && (waitCutByDeadline || std::chrono::steady_clock::now() >= *deadline);
      break;
    }
    // No more body: the end of the response, unless it came as the deadline cut the wait
    // (Wine may answer a wait that its timer ended with nothing available instead of a
    // failure). A body that truly ends within the last moment before the deadline then
    // counts as cut off by it, which only ever errs on the safe side.
    if (available < 1) {
      ranOut = deadline != nullptr && waitCutByDeadline &&
               std::chrono::steady_clock::now() + kDeadlineMargin >= *deadline;
      break;
    }
    // With a limit, never more than one byte past it is read or held.
    if (limit > 0 && available > limit + 1 - body.size()) available = static_cast<DWORD>(limit + 1 - body.size());
    std::string chunk(available, '\0');
    DWORD read = 0;
    if (!WinHttpReadData(request, chunk.data(), available, &read)) {
      ranOut = deadline != nullptr && std::chrono::steady_clock::now() + kDeadlineMargin >= *deadline;
      if (!ranOut) options.statusText = WebRequestFailureText(WebRequestFailure::ReadFailed);
      break;
    }
    body.append(chunk.data(), read);
    if (limit > 0 && body.size() > limit) {
      body.resize(limit);
      options.bodyCutOff = true;
      break;
    }
  }
  return body;
}

// The raw CR LF header block; false when WinHttp cannot give it.
bool RawResponseHeaders(HINTERNET request, Text& headers) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  std::string buffer(size, '\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                           buffer.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return false;
  }
  headers = WideToText(buffer);
  return true;
}

}  // namespace

Text WebRequest(WebRequestOptions& options) {
  RegexObject regex;  // the request's own expression object, for the charset of the page
  const auto started = std::chrono::steady_clock::now();
  options.bodyCutOff = false;
  options.timedOut = false;
  UniqueInternet session, connection;
  ClosableRequest request;  // after the session and connection, so it closes first
  auto fail = [&](const Text& text) {
    options.statusText = text;
    request.Close();
    connection.reset();
    session.reset();
    PumpOwnMessages();
    return Text();
  };
  auto failWith = [&](WebRequestFailure failure) { return fail(WebRequestFailureText(failure)); };

  if (!WinHttpCheckPlatform()) return failWith(WebRequestFailure::NoWinHttp);

  const std::wstring url = Wide(options.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (url.empty() || !WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return failWith(WebRequestFailure::BadUrl);
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  const std::wstring host = Wide(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring path =
      Wide(RequestPath(Narrow(parts.lpszUrlPath, parts.dwUrlPathLength), Narrow(parts.lpszExtraInfo, parts.dwExtraInfoLength)));

  // The proxy serves this one request, whose scheme is known, so its address goes as it
  // is: "http=" in front of it would mean the same on Windows, and Wine does not read it.
  const std::wstring proxy = Wide(options.proxy);
  session.reset(WinHttpOpen(nullptr,
                            proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                            proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.c_str(), WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return failWith(WebRequestFailure::SessionFailed);

  // The wait for the response headers has a time-out of its own (90 s unless set); it
  // gets the same, so that a server that answers nothing is given up after T as well.
  // No single wait may outlast the whole request's deadline either: Wine does not end a wait
  // already under way when the watch closes the handle.
  int timeout = TimeoutMilliseconds(options.timeoutSeconds);
  if (options.totalTimeoutMs > 0) timeout = (std::min)(timeout, options.totalTimeoutMs);
  if (!WinHttpSetTimeouts(session.get(), timeout, timeout, timeout, timeout) ||
      !SetDwordOption(session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(timeout))) {
    return failWith(WebRequestFailure::TimeoutsFailed);
  }

  connection.reset(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return failWith(WebRequestFailure::ConnectFailed);

  const std::wstring verb = Wide(MethodVerb(options.method));
  request.Set(WinHttpOpenRequest(connection.get(), verb.c_str(), path.c_str(), nullptr,
                                 WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                 secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request.Get()) return failWith(WebRequestFailure::OpenRequestFailed);
  // From here on every wait on the request ends by the deadline, whatever the server does.
  std::unique_ptr<DeadlineWatch> watch;
  if (options.totalTimeoutMs > 0) {
    watch = std::make_unique<DeadlineWatch>(request, started + std::chrono::milliseconds(options.totalTimeoutMs),
                                            options.timedOut);
  }

  struct Credentials {
    const Text& user;
    const Text& password;
    DWORD target;
  };
  for (const Credentials& credentials :
       {Credentials{options.serverUser, options.serverPassword, WINHTTP_AUTH_TARGET_SERVER},
        Credentials{options.proxyUser, options.proxyPassword, WINHTTP_AUTH_TARGET_PROXY}}) {
    if (credentials.user.empty() || credentials.password.empty()) continue;
    const std::wstring user = Wide(credentials.user);
    const std::wstring password = Wide(credentials.password);
    if (!WinHttpSetCredentials(request.Get(), credentials.target, WINHTTP_AUTH_SCHEME_BASIC, user.c_str(),
                               password.c_str(), nullptr)) {
      return failWith(WebRequestFailure::CredentialsFailed);
    }
  }

  EnableCurrentTls(session.get());

  const bool cookieSwitch =
      options.cookies.empty()
          ? SetDwordOption(request.Get(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES)
          : SetDwordOption(request.Get(), WINHTTP_OPTION_ENABLE_FEATURE, WINHTTP_ENABLE_SSL_REVOCATION);
  if (!cookieSwitch) return failWith(WebRequestFailure::CookieSwitchFailed);

  if (options.noRedirect &&
      !SetDwordOption(request.Get(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS)) {
    return failWith(WebRequestFailure::RedirectSwitchFailed);
  }

  // An empty block is not handed over at all: WinHttp refuses a block of no characters.
  const Text headerBlock = BuildRequestHeaders(options.extraHeaders, options.method, options.cookies,
                                               options.completeHeaders, options.normaliseHeaderNames);
  if (!headerBlock.empty()) {
    const std::wstring headers = Wide(headerBlock);
    if (!WinHttpAddRequestHeaders(request.Get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD)) {
      return failWith(WebRequestFailure::HeadersFailed);
    }
  }

  const std::string& body = options.bodyBytes.empty() ? options.bodyText : options.bodyBytes;
  const DWORD bodyLength = static_cast<DWORD>(body.size());
  if (!WinHttpSendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()), bodyLength,
                          bodyLength, 0)) {
    const DWORD error = GetLastError();
    return IsTlsFailure(error) ? fail(CertificateFailureText()) : failWith(WebRequestFailure::SendFailed);
  }
  if (!WinHttpReceiveResponse(request.Get(), nullptr)) {
    const DWORD error = GetLastError();
    return IsTlsFailure(error) ? fail(CertificateFailureText()) : failWith(WebRequestFailure::NoResponse);
  }

  const auto deadline = started + std::chrono::milliseconds(options.totalTimeoutMs);
  bool ranOut = false;
  const std::string received =
      ReadBody(request.Get(), options, timeout, options.totalTimeoutMs > 0 ? &deadline : nullptr, ranOut);

  Text result;
  Text rawHeaders;
  if (RawResponseHeaders(request.Get(), rawHeaders)) {
    TakeResponseHeaders(options, rawHeaders, PumpOwnMessages);
    options.responseBytes = received;
    result = DecodeResponseText(received, regex);
  }
  watch.reset();
  if (ranOut) options.timedOut = true;
  request.Close();
  connection.reset();
  session.reset();
  return result;
}
