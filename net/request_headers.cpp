/*
 * Turns a request's settings into what the HTTP stack is given, and reads a raw response header
 * block back into the request. BuildRequestHeaders starts from the caller's lines and appends each
 * entry of the standard-header table that the block lacks. It then optionally normalises the
 * names, drops an exact keep-alive Connection line and appends a Cookie line. TakeResponseHeaders
 * walks the response lines once, collecting the status text, the Set-Cookie items and the redirect
 * location, and merges cookies last when the request asks for it.
 */
#include "net/request_headers.h"

#include <iterator>

#include "net/request_helpers.h"
#include "support/text_helpers.h"

namespace {

// search is the text looked for, ignoring case, anywhere in the block to decide whether the caller
// already gave the header. line is the full line added when it is absent. postOnly entries are
// added only for method 1.
struct StandardHeader {
  const char* search;
  const char* line;
  bool postOnly;
};

// Browser-like request headers, in the order they are added.
constexpr StandardHeader kStandardHeaders[] = {
    {"User-Agent: ",
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)", false},
    {"Accept: ", "Accept: text/html, application/xhtml+xml, */*", false},
    {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312", false},
    {"Accept-Language: ", "Accept-Language: zh-cn", false},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded", true},
    {"Cache-Control: ", "Cache-Control: no-cache", false},
};

constexpr int kPost = 1;

bool ContainsIgnoringCase(const Text& text, const Text& needle) {
  // FindText positions count from 1 here, and a result above 0 means found.
  return FindText(text, needle, 1, true) > 0;
}

Text RemoveAll(const Text& text, const Text& needle, bool ignoreCase) {
  Text out;
  int from = 1;
  // The text between matches is copied and the needle skipped. For "aXbXc" and "X": at=2 gives out
  // "a" and from 3; at=4 gives out "ab" and from 5; no match follows, so the result is "abc".
  for (int at = FindText(text, needle, from, ignoreCase); at > 0;
       at = FindText(text, needle, from, ignoreCase)) {
    out += text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(at - from));
    from = at + static_cast<int>(needle.size());
  }
  return out + text.substr(static_cast<size_t>(from - 1));
}

bool EndsWith(const Text& text, const Text& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The cookie item of one Set-Cookie line: the text up to the first ";", or the whole value
// when the line has no attributes.
Text CookieItemOfLine(const Text& line) {
  if (line.find(';') == Text::npos) return TrimSpaces(RemoveAll(line, "Set-Cookie:", true));
  return TrimSpaces(TextBetween(line, "Set-Cookie:", ";"));
}

}  // namespace

Text MethodVerb(int method) {
  static const char* const kVerbs[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
  if (method < 0 || method >= static_cast<int>(std::size(kVerbs))) return "GET";
  return kVerbs[method];
}

Text RequestPath(const Text& urlPath, const Text& extraInfo) {
  return urlPath.empty() ? Text("/") : urlPath + extraInfo;
}

int TimeoutMilliseconds(int timeoutSeconds) {
  constexpr int kDefaultMilliseconds = 30000;
  constexpr int kLongestSeconds = 2147483;  // keeps the milliseconds within an int
  if (timeoutSeconds < 1) return kDefaultMilliseconds;
  // For example, 45 seconds gives 45000 and 0 or a negative value gives 30000. Anything above the
  // cap is cut to it before multiplying.
  return (timeoutSeconds > kLongestSeconds ? kLongestSeconds : timeoutSeconds) * 1000;
}

Text BuildRequestHeaders(const Text& extraHeaders, int method, const Text& cookies,
                         bool completeHeaders, bool normaliseHeaderNames) {
  // The caller's lines get a trailing CRLF so the standard headers appended after them start on
  // lines of their own.
  Text block = extraHeaders.empty() ? Text() : extraHeaders + "\r\n";
  if (completeHeaders) {
    for (const StandardHeader& header : kStandardHeaders) {
      if (header.postOnly && method != kPost) continue;
      // The whole block is searched, so the search text appearing anywhere, even inside another
      // header's value, counts as already present.
      if (!ContainsIgnoringCase(block, header.search)) block += Text(header.line) + "\r\n";
    }
  }
  if (normaliseHeaderNames) block = NormaliseHeaderNames(block);
  // HeaderValue matches the name case-sensitively at a line start, and only the exact text
  // "Connection: keep-alive" followed by CRLF is removed.
  if (block.find("Connection") != Text::npos && HeaderValue(block, "Connection") == "keep-alive") {
    block = RemoveAll(block, "Connection: keep-alive\r\n", false);
  }
  if (!cookies.empty() && !ContainsIgnoringCase(block, "Cookie:")) {
    // When `cookies` already carries a "Cookie:" name it is appended as it stands. Otherwise the
    // name is put in front of it.
    if (ContainsIgnoringCase(cookies, "Cookie:")) {
      block += "\r\n" + cookies + "\r\n";
    } else {
      block += "\r\nCookie: " + cookies + "\r\n";
    }
  }
  return block;
}

void TakeResponseHeaders(WebRequestOptions& request, const Text& rawHeaders,
                         const std::function<void()>& afterEachLine) {
  request.responseHeaders = rawHeaders;
  // The status line is "HTTP/1.1 200 OK": the status text starts at its tenth character.
  constexpr size_t kStatusStart = 9;
  // In "HTTP/1.1 200 OK" position 9 starts "200 OK". A block of nine characters or fewer leaves
  // the status text empty.
  if (rawHeaders.size() > kStatusStart) {
    size_t end = rawHeaders.find("\r\n", kStatusStart);
    request.statusText = rawHeaders.substr(kStatusStart, end == Text::npos ? Text::npos : end - kStatusStart);
  } else {
    request.statusText.clear();
  }
  static const Text kLocation = "Location: ";
  for (const Text& line : SplitText(rawHeaders, "\r\n")) {
    // The name must be exactly "Set-Cookie" in this case. Each item is appended with "; " after
    // it.
    if (TextBefore(line, ": ") == "Set-Cookie") {
      request.returnedCookies += CookieItemOfLine(line) + "; ";
    }
    // Location is compared ignoring case over the line's first ten characters. A later Location
    // line overwrites an earlier one.
    if (line.size() >= kLocation.size() && FindText(line.substr(0, kLocation.size()), kLocation, 1, true) == 1) {
      request.redirectLocation = line.substr(kLocation.size());
    }
    if (afterEachLine) afterEachLine();
  }
  // Drops the separator left after the last item, so "a=1; b=2; " becomes "a=1; b=2".
  if (EndsWith(request.returnedCookies, "; ")) request.returnedCookies.resize(request.returnedCookies.size() - 2);
  if (request.mergeCookies && !request.cookies.empty()) {
    request.returnedCookies = MergeCookies(request.cookies, request.returnedCookies);
  }
}
