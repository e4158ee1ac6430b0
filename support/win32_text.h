// GBK text at the Windows boundary: every W call gets its text through these.
#pragma once
#include <string>

#include "support/text.h"

inline std::wstring ToWide(const Text& text) {
  std::u16string units = GbkToUtf16(text);
  return std::wstring(units.begin(), units.end());
}

inline Text FromWide(const std::wstring& wide) {
  return Utf16ToGbk(std::u16string(wide.begin(), wide.end()));
}

#include "support/file_path.h"

// A path goes to the W calls as it is: nothing of it passes through GBK.
inline std::wstring ToWide(const FilePath& path) { return std::wstring(path.Utf16().begin(), path.Utf16().end()); }
inline FilePath PathFromWide(const std::wstring& wide) { return FilePath::FromUtf16(std::u16string(wide.begin(), wide.end())); }
