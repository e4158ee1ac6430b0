// The package downloader: one transfer at a time, fetched over WinHttp into a file on a
// thread of its own, reporting to a handler on that thread; and the size query the
// progress caption is computed against.
//
// Each transfer is of a size known beforehand: it stops as soon as more bytes arrive, fails
// when it ends short of it, fails when nothing arrives for the stall limit, and fails when it
// has not ended within its overall limit: a base time plus its size at the slowest rate
// accepted, so that a server sending a byte now and then cannot keep it going for ever. The session
// offers TLS 1.2 and 1.3 and goes to the server directly, as the web request does.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "support/file_path.h"
#include "support/text.h"

class BoundedRequest;

class PackageDownload {
 public:
  enum class Event { DataReceived, TransferEnded };
  using Handler = std::function<void(Event)>;

  PackageDownload() = default;
  ~PackageDownload();  // Stop()
  PackageDownload(const PackageDownload&) = delete;
  PackageDownload& operator=(const PackageDownload&) = delete;

  // Fetches url into file on a thread of its own, calling handler on that thread:
  // DataReceived after each block written, TransferEnded exactly once at the end, success or
  // not. Returns false (and does nothing) while another transfer runs; a transfer runs until
  // its handler has returned from TransferEnded, so a Start from that handler is refused.
  // The file is created only once the server answered 200; a transfer that fails after that
  // removes it again, so a failed transfer leaves no file of its own. `expectedSize` is the
  // exact size the file must have.
  bool Start(const Text& url, const FilePath& file, int64_t expectedSize, Handler handler);
  // The longest wait for any byte (30 s unless changed; for tests).
  void SetStallLimit(int milliseconds) { stallLimitMs_ = milliseconds; }
  // The slowest rate a transfer may average, and the time it gets on top of its size at
  // that rate (120 s unless changed; for tests).
  static constexpr int64_t kSlowestBytesPerSecond = 16 * 1024;
  void SetOverallBase(int milliseconds) { overallBaseMs_ = milliseconds; }
  // The overall limit of a transfer of `size` bytes with the current base.
  int64_t OverallLimitMs(int64_t size) const;
  int64_t BytesReceived() const;  // so far, written to the file
  // Meaningful once TransferEnded was reported: HTTP 200, every byte the server announced
  // received, every byte written.
  bool Succeeded() const;
  bool Running() const;
  // Whether Stop was asked for: work done on the handler's thread after the transfer (the
  // extraction) ends as well.
  bool StopRequested() const { return stop_; }
  // Stops a running transfer and waits for its thread; TransferEnded is still reported once.
  // From the handler itself it only asks the transfer to stop.
  void Stop();

 private:
  void Run(const Text& url, const FilePath& file, int64_t expectedSize, const Handler& handler);
  void Transfer(const Text& url, const FilePath& file, int64_t expectedSize, const Handler& handler);

  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> succeeded_{false};
  std::atomic<int64_t> received_{0};
  std::atomic<int> stallLimitMs_{30000};
  std::atomic<int> overallBaseMs_{120000};
  std::mutex mutex_;                       // the thread object and the open request
  BoundedRequest* openRequest_ = nullptr;  // the transfer's own, for Stop to cancel
  std::thread thread_;
};

// The size the server announces for `url` (Content-Length of a GET over wininet, the body
// not read), as the low 32 bits of the number; 0 on any failure or without the header.
int32_t PackageSizeQuery(const Text& url);
