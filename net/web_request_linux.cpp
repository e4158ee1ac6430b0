#include "net/web_request.h"

// The native build carries no HTTP stack: every request ends as on a Windows without
// WinHttp. The parts of a request that do not need the stack are in request_headers.h
// and response_text.h, and are tested natively.
Text WebRequest(WebRequestOptions& request) {
  request.statusText = WebRequestFailureText(WebRequestFailure::NoWinHttp);
  return {};
}
