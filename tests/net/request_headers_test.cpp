// The parts of a web request that need no HTTP stack: what is sent and what is read back.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "net/request_headers.h"
#include "tests/gbk_literal.h"

namespace {

// The standard lines that completion appends, in this order; the block ends without a CR LF, so a
// caller's tests can append it to other lines.
const Text kDefaultBlock =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n"
    "Cache-Control: no-cache";

// Method indices 0 to 7 name their verbs. Every other index, negative, just past the end or at
// either int limit, falls back to GET.
TEST(RequestParts, MethodVerbs) {
  const std::vector<std::pair<int, Text>> cases = {
      {0, "GET"},     {1, "POST"},  {2, "HEAD"},    {3, "PUT"},  {4, "OPTIONS"}, {5, "DELETE"},
      {6, "TRACE"},   {7, "CONNECT"}, {8, "GET"},   {9, "GET"},  {-1, "GET"},    {INT_MIN, "GET"},
      {INT_MAX, "GET"},
  };
  for (const auto& [method, verb] : cases) EXPECT_EQ(MethodVerb(method), verb) << method;
}

TEST(RequestParts, PathAndTimeouts) {
  // With an empty path the request goes to the root and the query is dropped; a non-empty path
  // gets the query appended exactly as given.
  EXPECT_EQ(RequestPath("", ""), "/");
  EXPECT_EQ(RequestPath("", "?q=1"), "/");  // no path: the root, as the address says
  EXPECT_EQ(RequestPath("/", ""), "/");
  EXPECT_EQ(RequestPath("/a/b.txt", "?x=1&y=2"), "/a/b.txt?x=1&y=2");
  EXPECT_EQ(RequestPath("/bbgg.txt", ""), "/bbgg.txt");

  // Zero and negative seconds give the 30000 ms default, positive ones are multiplied by 1000.
  // INT_MAX seconds would overflow, so the result stops at 2147483 × 1000 = 2147483000, the
  // largest whole-second count that fits in an int.
  const std::vector<std::pair<int, int>> timeouts = {
      {0, 30000}, {-1, 30000}, {INT_MIN, 30000}, {1, 1000}, {10, 10000}, {30, 30000}, {INT_MAX, 2147483000},
  };
  for (const auto& [seconds, milliseconds] : timeouts) EXPECT_EQ(TimeoutMilliseconds(seconds), milliseconds) << seconds;
}

TEST(RequestHeaderBlock, StandardHeadersInOrder) {
  // extra holds the caller's header lines; complete appends the standard lines the caller lacks;
  // normalise upper-cases the first letter of each dash-separated word of a name ("x-one" becomes
  // "X-One", "ACCEPT" stays), drops lines without a colon and drops the final CR LF.
  struct Case {
    const char* name;
    Text extra;
    int method;
    Text cookies;
    bool complete, normalise;
    Text expected;
  } cases[] = {
      {"GET: the standard lines, no final CR LF", "", 0, "", true, true, kDefaultBlock},
      {"POST adds the form type before Cache-Control", "", 1, "", true, true,
       "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
       "Accept: text/html, application/xhtml+xml, */*\r\n"
       "Accept-Encoding: gbk, GB2312\r\n"
       "Accept-Language: zh-cn\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\n"
       "Cache-Control: no-cache"},
      {"PUT gets no form type", "", 3, "", true, true, kDefaultBlock},
      {"an unknown method is no POST", "", 9, "", true, true, kDefaultBlock},
      {"the caller's lines come first and win, in any case", "user-agent: Mine/1\r\nACCEPT: x/y", 0, "", true,
       true,
       "User-Agent: Mine/1\r\nACCEPT: x/y\r\n"
       "Accept-Encoding: gbk, GB2312\r\n"
       "Accept-Language: zh-cn\r\n"
       "Cache-Control: no-cache"},
      {"a search text needs its space", "User-Agent:tight", 0, "", true, true,
       "User-Agent:tight\r\n" + kDefaultBlock},
      {"the caller's Content-Type stays the only one", "content-type: text/plain", 1, "", true, true,
       "Content-Type: text/plain\r\n"
       "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
       "Accept: text/html, application/xhtml+xml, */*\r\n"
       "Accept-Encoding: gbk, GB2312\r\n"
       "Accept-Language: zh-cn\r\n"
       "Cache-Control: no-cache"},
      {"without completion only the caller's lines", "x-one: 1\r\nx-two: 2", 1, "", false, true,
       "X-One: 1\r\nX-Two: 2"},
      {"without normalising names and the final CR LF stay", "x-one: 1", 0, "", false, false, "x-one: 1\r\n"},
      {"nothing at all gives an empty block", "", 1, "", false, true, ""},
      {"nothing at all, not normalised", "", 1, "", false, false, ""},
      {"normalising drops lines without a colon", "no colon\r\nx-a: 1", 0, "", false, true, "X-A: 1"},
  };
  // A standard line is skipped when the caller's lines hold a name followed by ": " in any case,
  // which is why "User-Agent:tight" still gets the default User-Agent. POST alone adds a form
  // Content-Type, and only when the caller has none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildRequestHeaders(c.extra, c.method, c.cookies, c.complete, c.normalise), c.expected);
  }
}

TEST(RequestHeaderBlock, CookieLineAndKeepAlive) {
  // Completion is off in every case here, so only the cookie handling and the keep-alive removal
  // show.
  struct Case {
    const char* name;
    Text extra, cookies;
    bool normalise;
    Text expected;
  } cases[] = {
      {"a Cookie line for the cookies", "X: 1", "a=1; b=2", true, "X: 1\r\nCookie: a=1; b=2\r\n"},
      {"cookies that carry their own name go as they are", "X: 1", "cookie: a=1", true, "X: 1\r\ncookie: a=1\r\n"},
      {"the caller's Cookie line wins", "COOKIE: mine=1", "a=1", true, "COOKIE: mine=1"},
      {"on an empty block the line still follows a CR LF", "", "a=1", true, "\r\nCookie: a=1\r\n"},
      {"not normalised: the block's own CR LF stays", "X: 1", "a=1", false, "X: 1\r\n\r\nCookie: a=1\r\n"},
      {"keep-alive goes", "Connection: keep-alive\r\nX: 1", "", true, "X: 1"},
      {"every copy of it goes", "Connection: keep-alive\r\nConnection: keep-alive\r\nX: 1", "", true, "X: 1"},
      {"as the last line it has no CR LF and stays", "X: 1\r\nConnection: keep-alive", "", true,
       "X: 1\r\nConnection: keep-alive"},
      {"another value stays", "Connection: close\r\nX: 1", "", true, "Connection: close\r\nX: 1"},
      {"the value is compared exactly", "Connection: Keep-Alive\r\nX: 1", "", true, "Connection: Keep-Alive\r\nX: 1"},
      {"a lower-case name is no Connection header", "connection: keep-alive\r\nX: 1", "", false,
       "connection: keep-alive\r\nX: 1\r\n"},
  };
  // The cookie line is appended as CR LF, "Cookie: ", the cookies and CR LF, so an empty block
  // starts with a bare CR LF, and an unnormalised block whose own CR LF stays gets two of them in
  // a row. It is left out when the caller already sends a Cookie line in any case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only "Connection: keep-alive" followed by CR LF is removed, matched with exact case, so the
    // same text as the last line, which has no CR LF, stays.
    EXPECT_EQ(BuildRequestHeaders(c.extra, 0, c.cookies, false, c.normalise), c.expected);
  }
  // With completion on, a keep-alive line of the caller's is never the last one.
  EXPECT_EQ(BuildRequestHeaders("Connection: keep-alive", 0, "", true, true), kDefaultBlock);
}

// A response header block as WinHttp gives it: CR LF lines ending in an empty line.
Text Block(const std::vector<Text>& lines) {
  Text out;
  for (const Text& line : lines) out += line + "\r\n";
  // The extra CR LF makes the empty line that ends the block: {"A"} gives "A\r\n\r\n".
  return out + "\r\n";
}

TEST(ResponseHeaders, StatusTextFromTheTenthCharacter) {
  // The status text starts after "HTTP/1.1 " (nine characters) and runs to the first CR LF or to
  // the end; shorter input gives an empty text.
  const std::vector<std::pair<Text, Text>> cases = {
      {Block({"HTTP/1.1 200 OK", "Server: x"}), "200 OK"},
      {Block({"HTTP/1.0 404 Not Found"}), "404 Not Found"},
      {Block({"HTTP/1.1 302 Found", "Location: /x"}), "302 Found"},
      {"HTTP/1.1 204", "204"},   // no CR LF at all: to the end
      {"HTTP/1.1 ", ""},
      {"", ""},
  };
  for (const auto& [raw, status] : cases) {
    WebRequestOptions request;
    // Preset so each case shows the status text is overwritten, even with an empty one.
    request.statusText = G("713 读取数据失败!");
    TakeResponseHeaders(request, raw);
    EXPECT_EQ(request.statusText, status) << raw;
    EXPECT_EQ(request.responseHeaders, raw);
  }
}

TEST(ResponseHeaders, CookiesAndLocation) {
  struct Case {
    const char* name;
    std::vector<Text> lines;
    Text submitted, returnedBefore;
    bool merge;
    // returnedBefore is what returnedCookies already held; cookiesAfter is request.cookies after
    // parsing.
    Text returned, cookiesAfter, location;
  } cases[] = {
      {"two cookies, attributes dropped", {"Set-Cookie: a=1; path=/", "Set-Cookie: b=2"}, "", "", true,
       "a=1; b=2", "", "unchanged"},
      {"returned items win over submitted ones; deleted ones go",
       {"Set-Cookie: a=deleted; expires=Thu, 01 Jan 1970 00:00:00 GMT", "Set-Cookie: b=2"}, "a=1", "", true, "b=2",
       "b=2", "unchanged"},
      {"submitted items the server did not touch stay", {"Set-Cookie: b=2"}, "a=1", "", true, "b=2; a=1",
       "b=2; a=1", "unchanged"},
      {"without merging the submitted cookies stay apart", {"Set-Cookie: b=2"}, "a=1", "", false, "b=2", "a=1",
       "unchanged"},
      {"appended to what the caller held", {"Set-Cookie: b=2"}, "", "x=9; ", true, "x=9; b=2", "", "unchanged"},
      {"a Set-Cookie line needs its exact name", {"set-cookie: a=1", "Set-Cookie:b=2"}, "", "", true, "", "",
       "unchanged"},
      {"a tight attribute separator", {"Set-Cookie: a=1;Path=/"}, "", "", true, "a=1", "", "unchanged"},
      {"a flag cookie without attributes", {"Set-Cookie: flag"}, "", "", true, "flag", "", "unchanged"},
      {"Location in any case", {"location: /next?a=1"}, "", "", true, "", "", "/next?a=1"},
      {"the last Location counts", {"Location: /one", "LOCATION: http://h/two"}, "", "", true, "", "",
       "http://h/two"},
      {"Content-Location is no Location", {"Content-Location: /elsewhere"}, "", "", true, "", "", "unchanged"},
  };
  // Returned items are appended with "; " between them and lose everything after their first ';'.
  // A value of "deleted" removes the item, also from the submitted cookies. With merging,
  // submitted items the server left alone follow the returned ones and the merged text replaces
  // cookies; without it, cookies stays as submitted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebRequestOptions request;
    request.cookies = c.submitted;
    request.returnedCookies = c.returnedBefore;
    request.mergeCookies = c.merge;
    // A preset value shows whether any Location line was read; only a header named exactly
    // Location in any case counts, and the last one wins.
    request.redirectLocation = "unchanged";
    // The first line is always read as the status line, so the case's header lines follow it.
    std::vector<Text> lines = {"HTTP/1.1 200 OK"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    TakeResponseHeaders(request, Block(lines));
    EXPECT_EQ(request.returnedCookies, c.returned);
    EXPECT_EQ(request.cookies, c.cookiesAfter);
    EXPECT_EQ(request.redirectLocation, c.location);
  }
}

TEST(ResponseHeaders, RunsTheCallbackAfterEveryLine) {
  WebRequestOptions request;
  std::vector<Text> seen;
  // The callback sees returnedCookies while it still ends in "; ", before the separator is trimmed
  // at the end.
  TakeResponseHeaders(request, Block({"HTTP/1.1 200 OK", "Set-Cookie: a=1", "X: y"}),
                      [&] { seen.push_back(request.returnedCookies); });
  // Status line, two header lines, then the two empty pieces that splitting the block's
  // final CR LF CR LF leaves.
  EXPECT_EQ(seen, (std::vector<Text>{"", "a=1; ", "a=1; ", "a=1; ", "a=1; "}));
  EXPECT_EQ(request.returnedCookies, "a=1");
}

TEST(ResponseHeaders, KeepsGbkValues) {
  WebRequestOptions request;
  // GBK bytes in the status text and in cookie values come back unchanged.
  TakeResponseHeaders(request, Block({"HTTP/1.1 200 " + G("好"), "Set-Cookie: name=" + G("中文") + "; path=/"}));
  EXPECT_EQ(request.statusText, "200 " + G("好"));
  EXPECT_EQ(request.returnedCookies, "name=" + G("中文"));
}

}  // namespace
