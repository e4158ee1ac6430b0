// The parts of a web request that do not depend on the HTTP stack: the verb, the request
// path and time-outs the stack is given, the request header block, and what is read back
// out of the raw response header block.
#pragma once
#include <functional>

#include "net/web_request.h"
#include "support/text.h"

// 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE, 7 CONNECT; any other GET.
Text MethodVerb(int method);

// What is requested of the server: "/" when the address has no path, otherwise the path
// followed directly by the extra part (the query).
Text RequestPath(const Text& urlPath, const Text& extraInfo);

// The time-out of every phase: timeoutSeconds in milliseconds, 30000 below 1 second.
int TimeoutMilliseconds(int timeoutSeconds);

// The header block sent with the request: the caller's extra lines, the standard headers
// they lack (completeHeaders), the names normalised (normaliseHeaderNames), an explicit
// "Connection: keep-alive" taken out (the stack keeps connections alive by itself), and a
// Cookie line for `cookies` unless the block has one.
Text BuildRequestHeaders(const Text& extraHeaders, int method, const Text& cookies,
                         bool completeHeaders, bool normaliseHeaderNames);

// Takes a response's raw header block into the request's outputs: responseHeaders, the
// status text (from the tenth character of the status line to its end), the Set-Cookie
// items appended to returnedCookies, redirectLocation from a Location line, and, with
// mergeCookies, the submitted cookies merged in (into both cookie members).
// `afterEachLine` runs after each header line is read.
void TakeResponseHeaders(WebRequestOptions& request, const Text& rawHeaders,
                         const std::function<void()>& afterEachLine = {});
