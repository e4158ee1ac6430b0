// WebRequest over WinHttp against the tests' own servers (tests/net/server/test_server.py):
// plain HTTP, a forwarding proxy with and without credentials, and HTTPS servers whose
// certificates are trusted, self-signed, for another name or expired.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "net/web_request.h"
#include "tests/gbk_literal.h"
#include "tests/net/test_servers_win32.h"

namespace {

// What every output holds before a request, to see which ones the request wrote.
const Text kUntouched = "untouched";

WebRequestOptions Request(const Text& url) {
  WebRequestOptions request;
  request.url = url;
  request.timeoutSeconds = 10;
  request.redirectLocation = kUntouched;
  return request;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The request line and header lines the server saw, from its echo body.
std::string EchoedHead(const std::string& echo) { return echo.substr(0, echo.find("\r\n\r\n") + 2); }
std::string EchoedBody(const std::string& echo) {
  size_t end = echo.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : echo.substr(end + 4);
}
std::string RequestLine(const std::string& echo) { return echo.substr(0, echo.find("\r\n")); }

TEST(WebRequest, RequestsThePathAndQueryOfTheAddress) {
  REQUIRE_TEST_SERVERS(servers);
  const std::vector<std::pair<Text, std::string>> cases = {
      {"", "GET / HTTP/1.1"},
      {"/", "GET / HTTP/1.1"},
      {"/a/b.txt?x=1&y=%E4%B8%AD", "GET /a/b.txt?x=1&y=%E4%B8%AD HTTP/1.1"},
  };
  for (const auto& [path, line] : cases) {
    WebRequestOptions request = Request(servers->Url("http", path));
    const Text result = WebRequest(request);
    EXPECT_EQ(request.statusText, "200 OK") << path;
    EXPECT_EQ(RequestLine(result), line);
    EXPECT_EQ(request.responseBytes, result);
    EXPECT_EQ(request.redirectLocation, kUntouched);
  }
}

TEST(WebRequest, MethodTableAndTheFormContentType) {
  REQUIRE_TEST_SERVERS(servers);
  struct Case {
    int method;
    std::string verb;
  } cases[] = {{0, "GET"},     {1, "POST"},  {2, "HEAD"},  {3, "PUT"},  {4, "OPTIONS"}, {5, "DELETE"},
               {6, "TRACE"},   {8, "GET"},   {9, "GET"},   {-1, "GET"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    WebRequestOptions request = Request(servers->Url("http", "/echo"));
    request.method = c.method;
    const Text result = WebRequest(request);
    EXPECT_EQ(request.statusText, "200 OK");
    EXPECT_TRUE(Contains(request.responseHeaders, "X-Request-Method: " + c.verb + "\r\n")) << request.responseHeaders;
    if (c.verb == "HEAD") {
      EXPECT_EQ(result, "");
      continue;
    }
    EXPECT_EQ(RequestLine(result), c.verb + " /echo HTTP/1.1");
    EXPECT_EQ(Contains(result, "Content-Type: application/x-www-form-urlencoded\r\n"), c.method == 1) << result;
  }
}

TEST(WebRequest, SendsTheStandardHeadersUnlessTheCallerHasThem) {
  REQUIRE_TEST_SERVERS(servers);
  const std::vector<std::string> standard = {
      "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n",
      "Accept: text/html, application/xhtml+xml, */*\r\n",
      "Accept-Encoding: gbk, GB2312\r\n",
      "Accept-Language: zh-cn\r\n",
      "Cache-Control: no-cache\r\n",
  };
  {
    WebRequestOptions request = Request(servers->Url("http", "/echo"));
    const std::string head = EchoedHead(WebRequest(request));
    for (const std::string& line : standard) EXPECT_TRUE(Contains(head, line)) << line << head;
  }
  {
    WebRequestOptions request = Request(servers->Url("http", "/echo"));
    request.extraHeaders = "user-agent: QuelmarTest/1\r\nx-requested-with: quelmar";
    const std::string head = EchoedHead(WebRequest(request));
    EXPECT_TRUE(Contains(head, "User-Agent: QuelmarTest/1\r\n")) << head;
    EXPECT_TRUE(Contains(head, "X-Requested-With: quelmar\r\n")) << head;
    EXPECT_FALSE(Contains(head, "Mozilla")) << head;
    EXPECT_TRUE(Contains(head, standard[1])) << head;
  }
  {
    WebRequestOptions request = Request(servers->Url("http", "/echo"));
    request.completeHeaders = false;
    request.extraHeaders = "x-one: 1";
    request.normaliseHeaderNames = false;
    const std::string head = EchoedHead(WebRequest(request));
    EXPECT_EQ(request.statusText, "200 OK");
    EXPECT_TRUE(Contains(head, "x-one: 1\r\n")) << head;
    for (const std::string& line : standard) EXPECT_FALSE(Contains(head, line)) << line << head;
  }
  {
    // No header block at all still makes a request.
    WebRequestOptions request = Request(servers->Url("http", "/echo"));
    request.completeHeaders = false;
    const Text result = WebRequest(request);
    EXPECT_EQ(request.statusText, "200 OK");
    EXPECT_EQ(RequestLine(result), "GET /echo HTTP/1.1");
  }
}

TEST(WebRequest, SendsTheBodyBytesOverTheBodyText) {
  REQUIRE_TEST_SERVERS(servers);
  const std::string bytes("\x00\x01\xFFzz\x00", 6);
  struct Case {
    const char* name;
    Text text;
    std::string bytes;
    std::string sent;
  } cases[] = {
      {"text", "a=1&b=" + G("中文"), "", "a=1&b=" + G("中文")},
      {"bytes win", "ignored", bytes, bytes},
      {"nothing", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebRequestOptions request = Request(servers->Url("http", "/echo"));
    request.method = 1;
    request.bodyText = c.text;
    request.bodyBytes = c.bytes;
    WebRequest(request);
    EXPECT_EQ(EchoedBody(request.responseBytes), c.sent);
    EXPECT_TRUE(Contains(request.responseBytes, "Content-Length: " + std::to_string(c.sent.size()) + "\r\n") ||
                c.sent.empty())
        << request.responseBytes;
  }
}

TEST(WebRequest, CollectsAndMergesCookies) {
  REQUIRE_TEST_SERVERS(servers);
  {
    WebRequestOptions request =
        Request(servers->Url("http", "/respond?h=Set-Cookie:%20a=1;%20path=/&h=Set-Cookie:%20b=2"));
    WebRequest(request);
    EXPECT_EQ(request.returnedCookies, "a=1; b=2");
    EXPECT_EQ(request.cookies, "");
    EXPECT_FALSE(Contains(EchoedHead(request.responseBytes), "\r\nCookie:")) << request.responseBytes;
  }
  // Submitted a=1; the server deletes a and sets b: b=2 in both, and the next request with
  // the same options carries b=2 only.
  WebRequestOptions request = Request(servers->Url(
      "http", "/respond?h=Set-Cookie:%20a=deleted;%20expires=Thu,%2001%20Jan%201970%2000:00:00%20GMT&h=Set-Cookie:%20b=2"));
  request.cookies = "a=1";
  WebRequest(request);
  EXPECT_TRUE(Contains(EchoedHead(request.responseBytes), "Cookie: a=1\r\n")) << request.responseBytes;
  EXPECT_EQ(request.returnedCookies, "b=2");
  EXPECT_EQ(request.cookies, "b=2");

  request.url = servers->Url("http", "/echo");
  request.returnedCookies.clear();
  const Text next = WebRequest(request);
  EXPECT_TRUE(Contains(EchoedHead(next), "Cookie: b=2\r\n")) << next;
  EXPECT_FALSE(Contains(next, "a=1")) << next;
  EXPECT_EQ(request.returnedCookies, "b=2");  // nothing returned: the submitted ones stay

  // Cookies that name their own header go as they are.
  WebRequestOptions named = Request(servers->Url("http", "/echo"));
  named.cookies = "Cookie: x=1";
  EXPECT_TRUE(Contains(EchoedHead(WebRequest(named)), "Cookie: x=1\r\n"));
}

// Without cookies of the caller's, WinHttp keeps none either: a cookie set on the way
// through a redirect is not sent to the redirect's target. With the caller's cookies, its
// own cookie handling stays on and it is. (By host name and with a path: Wine keeps no
// cookie for a numeric address.)
TEST(WebRequest, WinHttpKeepsCookiesOfItsOwnOnlyBesideTheCallers) {
  REQUIRE_TEST_SERVERS(servers);
  const Text url =
      servers->UrlByName("http", "/respond?code=302&h=Set-Cookie:%20kept=1;%20path=/&h=Location:%20/echo");
  for (const Text& cookies : {Text(), Text("mine=2")}) {
    SCOPED_TRACE(cookies);
    WebRequestOptions request = Request(url);
    request.cookies = cookies;
    const Text result = WebRequest(request);
    EXPECT_EQ(request.statusText, "200 OK");
    EXPECT_EQ(RequestLine(result), "GET /echo HTTP/1.1");
    EXPECT_EQ(Contains(EchoedHead(result), "kept=1"), !cookies.empty()) << result;
    EXPECT_EQ(Contains(EchoedHead(result), "mine=2"), !cookies.empty()) << result;
  }
}

TEST(WebRequest, FollowsRedirectsUnlessTold) {
  REQUIRE_TEST_SERVERS(servers);
  const Text redirect = "/respond?code=302&h=Location:%20/echo%3Fafter=1";
  {
    WebRequestOptions request = Request(servers->Url("http", redirect));
    const Text result = WebRequest(request);
    EXPECT_EQ(request.statusText, "200 OK");
    EXPECT_EQ(RequestLine(result), "GET /echo?after=1 HTTP/1.1");
    EXPECT_EQ(request.redirectLocation, kUntouched);
  }
  {
    WebRequestOptions request = Request(servers->Url("http", redirect));
    request.noRedirect = true;
    const Text result = WebRequest(request);
    EXPECT_EQ(request.statusText, "302 Found");
    EXPECT_EQ(request.redirectLocation, "/echo?after=1");
    EXPECT_TRUE(Contains(RequestLine(result), "/respond?code=302")) << result;
  }
  {
    WebRequestOptions request = Request(servers->Url("http", "/respond?code=301&h=location:%20/lower"));
    request.noRedirect = true;
    WebRequest(request);
    EXPECT_EQ(request.statusText, "301 Moved Permanently");
    EXPECT_EQ(request.redirectLocation, "/lower");
  }
}

TEST(WebRequest, BasicCredentialsAtTheServer) {
  REQUIRE_TEST_SERVERS(servers);
  struct Case {
    const char* name;
    Text user, password;
    Text status;
  } cases[] = {
      {"right", "quelmar", "pa55-word", "200 OK"},
      {"wrong password", "quelmar", "wrong", "401 Unauthorized"},
      {"none", "", "", "401 Unauthorized"},
      {"a user without a password sends none", "quelmar", "", "401 Unauthorized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebRequestOptions request = Request(servers->Url("http", "/auth"));
    request.serverUser = c.user;
    request.serverPassword = c.password;
    const Text result = WebRequest(request);
    EXPECT_EQ(request.statusText, c.status);
    EXPECT_EQ(result.rfind("authorised", 0) == 0, c.status == "200 OK") << result;
  }
}

TEST(WebRequest, GoesThroughAProxy) {
  REQUIRE_TEST_SERVERS(servers);
  struct Case {
    const char* name;
    std::string proxyServer;
    std::string target;
    Text user, password;
    Text status;
    bool forwarded;  // the proxy forwarded a plain request (not a tunnel)
  } cases[] = {
      {"plain HTTP", "proxy", "http", "", "", "200 OK", true},
      {"credentials needed", "proxy-auth", "http", "", "", "407 Proxy Authentication Required", false},
      {"wrong credentials", "proxy-auth", "http", "proxyuser", "wrong", "407 Proxy Authentication Required", false},
      {"credentials given", "proxy-auth", "http", "proxyuser", "proxypass", "200 OK", true},
      {"HTTPS through a tunnel", "proxy", "https-ca", "", "", "200 OK", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebRequestOptions request = Request(servers->UrlByName(c.target, "/echo?via=proxy"));
    request.proxy = servers->Address(c.proxyServer);
    request.proxyUser = c.user;
    request.proxyPassword = c.password;
    const Text result = WebRequest(request);
    EXPECT_EQ(request.statusText, c.status) << request.responseHeaders;
    EXPECT_EQ(Contains(request.responseHeaders, "Via: 1.1 quelmar-test-proxy\r\n"), c.forwarded);
    if (c.status == "200 OK") {
      // Inside a tunnel Wine asks with the whole address; a server takes either form.
      const std::string line = RequestLine(result);
      EXPECT_TRUE(line == "GET /echo?via=proxy HTTP/1.1" ||
                  line == "GET " + servers->UrlByName(c.target, "/echo?via=proxy") + " HTTP/1.1")
          << line;
      EXPECT_EQ(Contains(result, "X-Forwarded-By: quelmar-test-proxy"), c.forwarded) << result;
    }
  }
  // Through a proxy as well, an untrusted certificate ends the request.
  WebRequestOptions request = Request(servers->UrlByName("https-self", "/echo"));
  request.proxy = servers->Address("proxy-spare");
  EXPECT_EQ(WebRequest(request), "");
  EXPECT_EQ(request.statusText, CertificateFailureText());
}

TEST(WebRequest, ChecksTheServerCertificate) {
  REQUIRE_TEST_SERVERS(servers);
  struct Case {
    std::string server;
    bool accepted;
  } cases[] = {
      {"https-ca", true},      // signed by the test CA in the Root store
      {"https-tls12", true},   // TLS 1.2 only
      {"https-self", false},   // self-signed
      {"https-name", false},   // for another host name
      {"https-expired", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    WebRequestOptions request = Request(servers->Url(c.server, "/echo?secure=1"));
    request.responseHeaders = kUntouched;
    request.responseBytes = kUntouched;
    request.returnedCookies = kUntouched;
    const Text result = WebRequest(request);
    if (c.accepted) {
      EXPECT_EQ(request.statusText, "200 OK");
      EXPECT_EQ(RequestLine(result), "GET /echo?secure=1 HTTP/1.1");
    } else {
      EXPECT_EQ(request.statusText, CertificateFailureText());
      EXPECT_EQ(result, "");
      EXPECT_EQ(request.responseBytes, kUntouched);
      EXPECT_EQ(request.responseHeaders, kUntouched);
      EXPECT_EQ(request.returnedCookies, kUntouched);
    }
  }
}

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Out of the default run: Wine's WinHttp hands no TLS 1.3 to its TLS layer. On Windows run
// it with --gtest_also_run_disabled_tests.
TEST(WebRequest, DISABLED_ReachesATls13OnlyServer) {
  REQUIRE_TEST_SERVERS(servers);
  if (UnderWine()) GTEST_SKIP() << "Wine's WinHttp hands no TLS 1.3 to its TLS layer";
  WebRequestOptions request = Request(servers->Url("https-tls13", "/echo"));
  EXPECT_EQ(RequestLine(WebRequest(request)), "GET /echo HTTP/1.1");
  EXPECT_EQ(request.statusText, "200 OK");
}

TEST(WebRequest, TimeoutsBelowOneSecondMeanThirty) {
  REQUIRE_TEST_SERVERS(servers);
  struct Case {
    int seconds;
    bool answered;
  } cases[] = {{1, false}, {0, true}, {-5, true}, {10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    WebRequestOptions request = Request(servers->Url("http", "/stall?seconds=2.5"));
    request.timeoutSeconds = c.seconds;
    request.responseBytes = kUntouched;
    const Text result = WebRequest(request);
    if (c.answered) {
      EXPECT_EQ(request.statusText, "200 OK");
      EXPECT_EQ(RequestLine(result), "GET /stall?seconds=2.5 HTTP/1.1");
    } else {
      EXPECT_EQ(request.statusText, WebRequestFailureText(WebRequestFailure::NoResponse));
      EXPECT_EQ(result, "");
      EXPECT_EQ(request.responseBytes, kUntouched);
    }
  }
}

// A body that never ends is cut off at the caller's limit, at once, also in chunks of exactly
// the limit; a server that drips bytes (with a length announced or without, or its headers),
// or never answers, is given up at the whole request's deadline, though no single wait is long.
TEST(WebRequest, BoundsInSizeAndTimeForServersThatNeverEnd) {
  REQUIRE_TEST_SERVERS(servers);
  struct Case {
    const char* path;
    size_t maxBodyBytes;
    int totalTimeoutMs;
    bool cutOff, timedOut;
  } cases[] = {
      {"/endless", 64 * 1024, 20000, true, false},
      {"/endless", 1024, 20000, true, false},
      {"/drip?every=0.3", 64 * 1024, 2500, false, true},
      {"/drip-length?length=100000&every=0.3", 64 * 1024, 2500, false, true},
      // Each byte comes within the wait's own time-out, and one is due after the deadline.
      {"/drip-length?length=100000&every=4.5", 64 * 1024, 5000, false, true},
      {"/stall?seconds=8", 64 * 1024, 2000, false, true},
      // The headers a byte at a time, each within the wait's own time-out, without end.
      {"/slow-headers?every=0.3", 64 * 1024, 2500, false, true},
      {"/binary", 261, 0, false, false},  // exactly the limit is no cut
      {"/binary", 260, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.maxBodyBytes));
    WebRequestOptions request = Request(servers->Url("http", c.path));
    request.maxBodyBytes = c.maxBodyBytes;
    request.totalTimeoutMs = c.totalTimeoutMs;
    const auto started = GetTickCount64();
    WebRequest(request);
    const auto took = GetTickCount64() - started;
    EXPECT_EQ(request.bodyCutOff, c.cutOff);
    EXPECT_EQ(request.timedOut, c.timedOut) << GbkToUtf8(request.statusText) << ", " << request.responseBytes.size()
                                            << " bytes after " << took << " ms";
    EXPECT_LE(request.responseBytes.size(), c.maxBodyBytes);
    if (c.cutOff) {
      EXPECT_EQ(request.responseBytes.size(), c.maxBodyBytes);
    }
    if (c.timedOut) {
      EXPECT_LT(took, static_cast<ULONGLONG>(c.totalTimeoutMs) + 3000) << "the deadline did not end the request";
    }
    if (c.cutOff) {
      EXPECT_LT(took, 10000u) << "a body cut off at its limit did not end the request";
    }
    std::printf("[ note ] %s, limit %zu: ended after %llu ms\n", c.path, c.maxBodyBytes, took);
  }
}

// Without a deadline a server that sends its headers a byte at a time, each byte well within
// the time-out, is still given up: sending and the headers get the time-outs of their phases
// (Wine reads the headers while it sends, hence either failure).
TEST(WebRequest, HeadersThatNeverEndAreGivenUpWithinThePhasesTimeouts) {
  REQUIRE_TEST_SERVERS(servers);
  WebRequestOptions request = Request(servers->Url("http", "/slow-headers?every=0.3"));
  request.timeoutSeconds = 1;
  request.responseBytes = kUntouched;
  const auto started = GetTickCount64();
  EXPECT_EQ(WebRequest(request), "");
  const auto took = GetTickCount64() - started;
  EXPECT_TRUE(request.statusText == WebRequestFailureText(WebRequestFailure::NoResponse) ||
              request.statusText == WebRequestFailureText(WebRequestFailure::SendFailed))
      << GbkToUtf8(request.statusText);
  EXPECT_FALSE(request.timedOut);
  EXPECT_EQ(request.responseBytes, kUntouched);
  EXPECT_LT(took, 4 * 1000u + 3000u) << "the phases' time-outs did not end the request";
  std::printf("[ note ] headers a byte every 0.3 s with a 1 s time-out: given up after %llu ms\n", took);
}

TEST(WebRequest, KeepsWhatArrivedBeforeTheServerClosed) {
  REQUIRE_TEST_SERVERS(servers);
  WebRequestOptions request = Request(servers->Url("http", "/half?declared=1000&sent=100"));
  const Text result = WebRequest(request);
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += static_cast<char>('a' + i % 26);
  EXPECT_EQ(request.responseBytes, expected);
  EXPECT_EQ(result, expected);
  EXPECT_EQ(request.statusText, "200 OK");  // the headers could still be read
}

TEST(WebRequest, BinaryBodyWholeInBytesAndTextToTheFirstNul) {
  REQUIRE_TEST_SERVERS(servers);
  WebRequestOptions request = Request(servers->Url("http", "/binary"));
  const Text result = WebRequest(request);
  std::string expected("AB\0CD", 5);
  for (int i = 0; i < 256; ++i) expected += static_cast<char>(i);
  EXPECT_EQ(request.responseBytes, expected);
  EXPECT_EQ(result, "AB");
}

TEST(WebRequest, DecodesTheCharsetThePageDeclares) {
  REQUIRE_TEST_SERVERS(servers);
  struct Case {
    const char* query;
    std::string expectedUtf8;  // the page as GBK is expected; "" means returned as received
  } cases[] = {
      {"/page?declare=utf-8&encoding=utf-8&text=%E4%B8%AD%E6%96%87", "中文"},
      {"/page?declare=big5&encoding=big5&text=%E4%B8%AD%E6%96%87", "中文"},
      {"/page?declare=gbk&encoding=gbk&text=%E4%B8%AD%E6%96%87", "中文"},
      {"/page?declare=utf-8&encoding=utf-8&pad=1100&text=%E4%B8%AD%E6%96%87", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    WebRequestOptions request = Request(servers->Url("http", c.query));
    const Text result = WebRequest(request);
    EXPECT_EQ(request.statusText, "200 OK");
    if (c.expectedUtf8.empty()) {
      EXPECT_EQ(result, request.responseBytes);
      EXPECT_TRUE(Contains(result, "\xE4\xB8\xAD\xE6\x96\x87"));
    } else {
      EXPECT_TRUE(Contains(result, "<body>" + G(c.expectedUtf8) + "</body>")) << result;
    }
  }
}

TEST(WebRequest, FailuresEndTheRequestAndLeaveTheOutputs) {
  REQUIRE_TEST_SERVERS(servers);
  // A port of 127.0.0.1 that nothing listens on: the one a closed listener just had.
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  closesocket(probe);
  const Text closedPort = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

  struct Case {
    const char* name;
    Text url;
    Text status;
  } cases[] = {
      {"not an address", "not an address", WebRequestFailureText(WebRequestFailure::BadUrl)},
      {"no address", "", WebRequestFailureText(WebRequestFailure::BadUrl)},
      {"another scheme", "ftp://127.0.0.1/x", WebRequestFailureText(WebRequestFailure::BadUrl)},
      {"nobody listening", closedPort, WebRequestFailureText(WebRequestFailure::SendFailed)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebRequestOptions request = Request(c.url);
    request.cookies = "a=1";
    request.returnedCookies = kUntouched;
    request.responseHeaders = kUntouched;
    request.responseBytes = kUntouched;
    EXPECT_EQ(WebRequest(request), "");
    EXPECT_EQ(request.statusText, c.status);
    EXPECT_EQ(request.cookies, "a=1");
    EXPECT_EQ(request.returnedCookies, kUntouched);
    EXPECT_EQ(request.responseHeaders, kUntouched);
    EXPECT_EQ(request.responseBytes, kUntouched);
    EXPECT_EQ(request.redirectLocation, kUntouched);
  }
}

TEST(WebRequest, RawHeadersAndStatusOfAnyCode) {
  REQUIRE_TEST_SERVERS(servers);
  WebRequestOptions request = Request(servers->Url("http", "/respond?code=404&h=X-Extra:%20yes"));
  const Text result = WebRequest(request);
  EXPECT_EQ(request.statusText, "404 Not Found");
  EXPECT_EQ(request.responseHeaders.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << request.responseHeaders;
  EXPECT_EQ(request.responseHeaders.substr(request.responseHeaders.size() - 4), "\r\n\r\n");
  EXPECT_TRUE(Contains(request.responseHeaders, "Content-Length: " + std::to_string(request.responseBytes.size())));
  EXPECT_TRUE(Contains(request.responseHeaders, "\r\nX-Extra: yes\r\n")) << request.responseHeaders;
  EXPECT_EQ(RequestLine(result), "GET /respond?code=404&h=X-Extra:%20yes HTTP/1.1");
}

// The calling thread's window messages are handled while the response is taken apart.
TEST(WebRequest, HandlesTheCallingThreadsMessages) {
  REQUIRE_TEST_SERVERS(servers);
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread gets its queue
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP + 7, 0, 0));
  WebRequestOptions request = Request(servers->Url("http", "/echo"));
  WebRequest(request);
  EXPECT_EQ(request.statusText, "200 OK");
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_APP + 7, WM_APP + 7, PM_NOREMOVE));
}

}  // namespace
