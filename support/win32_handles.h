// Owning wrappers for Windows handles: uncopyable, closed in the destructor.
#pragma once
#include <windows.h>

#include <utility>

template <typename H, typename Closer, H Invalid>
class UniqueWin32 {
 public:
  UniqueWin32() = default;
  explicit UniqueWin32(H h) : h_(h) {}
  ~UniqueWin32() { reset(); }
  UniqueWin32(const UniqueWin32&) = delete;
  UniqueWin32& operator=(const UniqueWin32&) = delete;
  UniqueWin32(UniqueWin32&& o) noexcept : h_(std::exchange(o.h_, Invalid)) {}
  UniqueWin32& operator=(UniqueWin32&& o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, Invalid));
    return *this;
  }
  void reset(H h = Invalid) {
    if (h_ != Invalid && h_ != nullptr) Closer()(h_);
    h_ = h;
  }
  H get() const { return h_; }
  H release() { return std::exchange(h_, Invalid); }
  // For API calls that hand back a new handle through a pointer.
  H* put() {
    reset();
    return &h_;
  }
  explicit operator bool() const { return h_ != Invalid && h_ != nullptr; }

 private:
  H h_ = Invalid;
};

struct CloseHandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
struct DeleteGdiObjectCloser {
  void operator()(HGDIOBJ h) const { DeleteObject(h); }
};

// Process, thread, event, timer, file mapping: invalid is NULL.
using UniqueHandle = UniqueWin32<HANDLE, CloseHandleCloser, nullptr>;
// CreateFile and CreateToolhelp32Snapshot report failure as INVALID_HANDLE_VALUE.
struct UniqueFileHandle : UniqueWin32<HANDLE, CloseHandleCloser, nullptr> {
  UniqueFileHandle() = default;
  explicit UniqueFileHandle(HANDLE h)
      : UniqueWin32(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
};
using UniqueFont = UniqueWin32<HFONT, DeleteGdiObjectCloser, nullptr>;
