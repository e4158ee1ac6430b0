// One blocking HTTP or HTTPS request (WinHttp on Windows) that returns the response
// body as GBK text and reports every failure as a numbered text in `statusText`.
//
// The caller fills a WebRequestOptions, whose members are the request's parameters in
// their defaults, and reads the outputs back from the same object: passing it to the next
// request carries the merged cookies forward.
//
// The peer's certificate is always checked: a request to a server whose certificate is
// not trusted, names another host or has expired ends with CertificateFailureText() and
// no body. TLS 1.2 and 1.3 are switched on explicitly, so that older Windows, which do
// not enable them by themselves, reach current servers.
//
// The per-phase time-outs bound each wait, not the request. Sending (with the name's
// resolution and the connection) gets three of them and the response's headers one, however
// slowly they come; but a server that sends its body a byte now and then, or never ends it,
// keeps a request alive unless the caller also sets totalTimeoutMs and maxBodyBytes. Every
// wait ends by the deadline of totalTimeoutMs, however the server sends.
#pragma once
#include <cstddef>
#include <string>

#include "support/text.h"

struct WebRequestOptions {
  Text url;                        // absolute, http or https
  int method = 0;                  // see MethodVerb(); anything unknown is GET
  Text bodyText;                   // sent when bodyBytes is empty
  Text cookies;                    // in/out: sent; receives the merged cookies
  Text returnedCookies;            // in/out: the response's cookies are appended
  Text extraHeaders;               // header lines joined by CR LF
  Text responseHeaders;            // out: the raw CR LF header block
  bool noRedirect = false;
  Text serverUser;                 // Basic credentials at the server
  Text serverPassword;
  Text proxy;                      // host:port; empty means no proxy
  Text proxyUser;                  // Basic credentials at the proxy
  Text proxyPassword;
  int timeoutSeconds = 0;          // per phase; below 1 means 30 seconds
  Text redirectLocation;           // out: a Location header's value, else left alone
  Text statusText;                 // out: "200 OK" and the like, or the failure text
  std::string responseBytes;       // out: the raw body
  bool mergeCookies = true;        // merge `cookies` into `returnedCookies`
  bool completeHeaders = true;     // add the standard request headers that are missing
  std::string bodyBytes;           // wins over bodyText when non-empty
  bool normaliseHeaderNames = true;
  // Bounds for a caller that cannot trust the server. 0 means no bound.
  size_t maxBodyBytes = 0;         // a longer body is cut off at this size, and bodyCutOff set
  int totalTimeoutMs = 0;          // the whole request ends after this long, and timedOut set
  bool bodyCutOff = false;         // out
  bool timedOut = false;           // out
};

// The numbered failures. All but ReadFailed end the request with an empty result.
enum class WebRequestFailure {
  NoWinHttp = 700,
  BadUrl = 701,
  SessionFailed = 702,
  ConnectFailed = 703,
  OpenRequestFailed = 704,
  TimeoutsFailed = 705,
  CredentialsFailed = 707,
  CookieSwitchFailed = 708,
  RedirectSwitchFailed = 709,
  HeadersFailed = 710,
  SendFailed = 711,
  NoResponse = 712,
  ReadFailed = 713,  // only ends reading; the request goes on with what was read
};

// "700 当前系统不支持WinHttp服务!" and the rest, in GBK.
const Text& WebRequestFailureText(WebRequestFailure failure);
// The failure text of a certificate or TLS failure; it carries no number.
const Text& CertificateFailureText();

// Performs the request; returns the body as GBK text (decoded from the charset the page
// declares), or empty text after a failure.
Text WebRequest(WebRequestOptions& request);
