// WebRequest over WinHttp: session, connection and request handles live for one call and
// close in the order request, connection, session. The caller waits as for a synchronous
// call; underneath, every step is asynchronous and waited for by us (BoundedRequest), since
// under Wine a closed handle does not end a wait already under way. Certificate checking is
// left as WinHttp has it (on); a TLS failure at sending or receiving ends the request with
// the certificate failure text.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "net/bounded_request_win32.h"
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

// The whole request's deadline, when it has one, and how long each wait may take within it.
class Deadline {
 public:
  Deadline(std::chrono::steady_clock::time_point started, int totalMs)
      : bounded_(totalMs > 0), at_(started + std::chrono::milliseconds(totalMs)) {}
  bool Bounded() const { return bounded_; }
  // Milliseconds left, never below 0.
  long long Left() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? left.count() : 0;
  }
  // The wait a step of the given bound gets: the bound, or the time left when that is less
  // (`cut` says so).
  DWORD WaitFor(long long boundMs, bool& cut) const {
    const long long left = Left();
    cut = bounded_ && left <= boundMs;
    return static_cast<DWORD>(cut ? left : boundMs);
  }
  // Whether a step whose wait was cut and that did not complete ended by the deadline: its
  // wait ran out, or WinHttp's own timer ended it a moment before this clock reached it.
  bool Ended(bool cut, BoundedRequest::Step step) const {
    if (!cut) return false;
    return step == BoundedRequest::Step::TimedOut || std::chrono::steady_clock::now() + kMargin >= at_;
  }

 private:
  static constexpr std::chrono::milliseconds kMargin{50};
  bool bounded_;
  std::chrono::steady_clock::time_point at_;
};

// Each wait for more of the body gets the phase's time, or only what is left until the
// deadline, and the library's own timer for it is set to end just after ours. `ranOut` is set
// when the deadline ended the read.
std::string ReadBody(BoundedRequest& request, WebRequestOptions& options, int phaseMs, const Deadline& deadline,
                     bool& ranOut) {
  using Step = BoundedRequest::Step;
  std::string body;
  std::string chunk;
  const size_t limit = options.maxBodyBytes;
  for (;;) {
    if (deadline.Bounded() && deadline.Left() == 0) {
      ranOut = true;
      break;
    }
    bool cut = false;
    DWORD wait = deadline.WaitFor(phaseMs, cut);
    if (cut && !WinHttpSetTimeouts(request.Handle(), phaseMs, phaseMs, phaseMs, wait + kLibraryTimerAfterMs)) break;
    DWORD available = 0;
    const Step asked = request.QueryDataAvailable(wait, available);
    if (asked != Step::Done) {
      ranOut = deadline.Ended(cut, asked);
      break;
    }
    if (available < 1) break;  // the end of the response
    // With a limit, never more than one byte past it is read or held.
    if (limit > 0 && available > limit + 1 - body.size()) available = static_cast<DWORD>(limit + 1 - body.size());
    wait = deadline.WaitFor(phaseMs, cut);
    if (cut && !WinHttpSetTimeouts(request.Handle(), phaseMs, phaseMs, phaseMs, wait + kLibraryTimerAfterMs)) break;
    const Step read = request.Read(available, wait, chunk);
    if (read != Step::Done) {
      ranOut = deadline.Ended(cut, read);
      if (!ranOut) options.statusText = WebRequestFailureText(WebRequestFailure::ReadFailed);
      break;
    }
    if (chunk.empty()) break;
    body += chunk;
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
  using Step = BoundedRequest::Step;
  RegexObject regex;  // the request's own expression object, for the charset of the page
  const Deadline deadline(std::chrono::steady_clock::now(), options.totalTimeoutMs);
  options.bodyCutOff = false;
  options.timedOut = false;
  UniqueInternet session, connection;
  BoundedRequest request;  // after the session and connection, so it closes first
  auto fail = [&](const Text& text) {
    options.statusText = text;
    request.Close();
    connection.reset();
    session.reset();
    PumpOwnMessages();
    return Text();
  };
  auto failWith = [&](WebRequestFailure failure) { return fail(WebRequestFailureText(failure)); };
  // A step that did not complete: the deadline's when it ended the step, a certificate
  // failure when WinHttp said so, otherwise `failure`.
  auto failStep = [&](Step step, bool cut, WebRequestFailure failure) {
    if (deadline.Ended(cut, step)) options.timedOut = true;
    return step == Step::Failed && IsTlsFailure(request.Error()) ? fail(CertificateFailureText()) : failWith(failure);
  };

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
  // Asynchronous, so that every wait below is one of ours (net/bounded_request_win32.h).
  const std::wstring proxy = Wide(options.proxy);
  session.reset(WinHttpOpen(nullptr,
                            proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                            proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.c_str(), WINHTTP_NO_PROXY_BYPASS,
                            WINHTTP_FLAG_ASYNC));
  if (!session) return failWith(WebRequestFailure::SessionFailed);

  // The wait for the response headers has a time-out of its own (90 s unless set); it
  // gets the same, so that a server that answers nothing is given up after T as well. Our own
  // waits hold to the same times, and to the whole request's deadline: a server that sends
  // its headers a byte at a time trips no time-out of the library's.
  int timeout = TimeoutMilliseconds(options.timeoutSeconds);
  if (options.totalTimeoutMs > 0) timeout = (std::min)(timeout, options.totalTimeoutMs);
  if (!WinHttpSetTimeouts(session.get(), timeout, timeout, timeout, timeout) ||
      !SetDwordOption(session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(timeout))) {
    return failWith(WebRequestFailure::TimeoutsFailed);
  }

  connection.reset(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return failWith(WebRequestFailure::ConnectFailed);

  const std::wstring verb = Wide(MethodVerb(options.method));
  if (!request.Open(connection.get(), verb.c_str(), path.c_str(), secure ? WINHTTP_FLAG_SECURE : 0)) {
    return failWith(WebRequestFailure::OpenRequestFailed);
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
    if (!WinHttpSetCredentials(request.Handle(), credentials.target, WINHTTP_AUTH_SCHEME_BASIC, user.c_str(),
                               password.c_str(), nullptr)) {
      return failWith(WebRequestFailure::CredentialsFailed);
    }
  }

  EnableCurrentTls(session.get());

  const bool cookieSwitch =
      options.cookies.empty()
          ? SetDwordOption(request.Handle(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES)
          : SetDwordOption(request.Handle(), WINHTTP_OPTION_ENABLE_FEATURE, WINHTTP_ENABLE_SSL_REVOCATION);
  if (!cookieSwitch) return failWith(WebRequestFailure::CookieSwitchFailed);

  if (options.noRedirect &&
      !SetDwordOption(request.Handle(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS)) {
    return failWith(WebRequestFailure::RedirectSwitchFailed);
  }

  // An empty block is not handed over at all: WinHttp refuses a block of no characters.
  const Text headerBlock = BuildRequestHeaders(options.extraHeaders, options.method, options.cookies,
                                               options.completeHeaders, options.normaliseHeaderNames);
  if (!headerBlock.empty()) {
    const std::wstring headers = Wide(headerBlock);
    if (!WinHttpAddRequestHeaders(request.Handle(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD)) {
      return failWith(WebRequestFailure::HeadersFailed);
    }
  }

  // Sending takes the name's resolution, the connection and the sending itself, each of
  // which the library bounds by T.
  bool cut = false;
  const std::string& body = options.bodyBytes.empty() ? options.bodyText : options.bodyBytes;
  const Step sent = request.Send(body, deadline.WaitFor(3LL * timeout, cut));
  if (sent != Step::Done) return failStep(sent, cut, WebRequestFailure::SendFailed);
  const Step answered = request.ReceiveResponse(deadline.WaitFor(timeout, cut));
  if (answered != Step::Done) return failStep(answered, cut, WebRequestFailure::NoResponse);

  // Taken before the body, while no step is under way on the request.
  Text rawHeaders;
  const bool haveHeaders = RawResponseHeaders(request.Handle(), rawHeaders);
  bool ranOut = false;
  const std::string received = ReadBody(request, options, timeout, deadline, ranOut);

  Text result;
  if (haveHeaders) {
    TakeResponseHeaders(options, rawHeaders, PumpOwnMessages);
    options.responseBytes = received;
    result = DecodeResponseText(received, regex);
  }
  if (ranOut) options.timedOut = true;
  request.Close();
  connection.reset();
  session.reset();
  return result;
}
