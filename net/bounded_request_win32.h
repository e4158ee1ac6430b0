// A WinHttp request whose every wait is the caller's own. The request runs in WinHttp's
// asynchronous mode: each step (sending, the response's headers, data available, a read) is
// started, then waited for on an event of ours for no longer than the caller allows, and a
// Cancel from any other thread ends the wait under way at once. So no wait depends on what
// the system does with a closed handle: Windows ends a call under way when its request
// handle is closed, Wine lets its worker go on waiting for the server.
//
// A step that was given up may still be under way inside WinHttp: what it uses (the context
// its callback gets, the buffer a read fills, the body sent) lives in a block that the request
// shares with its callback and that the last of the two frees: the owner, or the callback
// once WinHttp says the handle is closing. A step given up never writes into the caller's
// memory, and the request takes no further step after it.
#pragma once
#include <windows.h>
#include <winhttp.h>

#include <string>

// How long after one of our waits the library's own timer for the same wait should run out,
// where a caller sets it: our wait ends the step, and the library's wait, which under Wine
// goes on after the handle is closed, ends soon after it (a server that sends a byte now and
// then is not held on to).
constexpr DWORD kLibraryTimerAfterMs = 250;

class BoundedRequest {
 public:
  enum class Step {
    Done,
    Failed,     // WinHttp reported an error: Error() says which
    TimedOut,   // the wait ran out first; the request is given up
    Cancelled,  // Cancel was called; the request is given up
  };

  BoundedRequest();
  ~BoundedRequest();  // Close()
  BoundedRequest(const BoundedRequest&) = delete;
  BoundedRequest& operator=(const BoundedRequest&) = delete;

  // Opens the request on a connection of a session opened with WINHTTP_FLAG_ASYNC.
  bool Open(HINTERNET connection, const wchar_t* verb, const wchar_t* path, DWORD flags);
  // For options and headers between steps; null before Open and after Close.
  HINTERNET Handle() const { return handle_; }

  Step Send(const std::string& body, DWORD waitMs);
  Step ReceiveResponse(DWORD waitMs);
  // `available` is 0 at the end of the body.
  Step QueryDataAvailable(DWORD waitMs, DWORD& available);
  // Reads at most `size` bytes into `out` (replacing what it held).
  Step Read(DWORD size, DWORD waitMs, std::string& out);
  // The error of the last step that Failed.
  DWORD Error() const { return error_; }

  // From any thread, at any time: the wait under way and every later step end as Cancelled.
  void Cancel();
  // On the owner's thread only.
  void Close();

 private:
  struct Shared;
  static void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length);
  template <typename Start>
  Step Run(Start start, DWORD waitMs);

  Shared* shared_;
  HINTERNET handle_ = nullptr;
  bool givenUp_ = false;
  DWORD error_ = 0;
};
