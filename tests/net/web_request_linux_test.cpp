// The native build has no HTTP stack: a request ends as on a Windows without WinHttp.
#include <gtest/gtest.h>

#include "net/web_request.h"

namespace {

TEST(WebRequestNative, EndsWithTheNoWinHttpFailure) {
  WebRequestOptions request;
  request.url = "http://127.0.0.1/";
  request.responseBytes = "kept";
  request.redirectLocation = "kept";
  EXPECT_EQ(WebRequest(request), "");
  EXPECT_EQ(request.statusText, WebRequestFailureText(WebRequestFailure::NoWinHttp));
  EXPECT_EQ(request.responseBytes, "kept");
  EXPECT_EQ(request.redirectLocation, "kept");
}

}  // namespace
