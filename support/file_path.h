// A path of the file system, kept in UTF-16 from where the system names it (the shell's
// documents folder, the program's own file) to every file call: a user folder whose name
// GBK cannot hold (an emoji, a Korean syllable) stays whole. It turns into GBK only where
// text must be GBK (a file's contents, a message), and tells when that loses characters.
#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "support/text.h"

class FilePath {
 public:
  FilePath() = default;
  // GBK text: the names the program writes itself, and paths that came as GBK.
  FilePath(const Text& gbk) : units_(GbkToUtf16(gbk)) {}  // NOLINT(google-explicit-constructor)
  FilePath(const char* gbk) : FilePath(Text(gbk)) {}      // NOLINT(google-explicit-constructor)
  static FilePath FromUtf16(std::u16string units) {
    FilePath path;
    path.units_ = std::move(units);
    return path;
  }

  // A path given as UTF-8 (a command line's argument).
  static FilePath FromUtf8(std::string_view utf8) { return FromUtf16(Utf8ToUtf16(utf8)); }

  const std::u16string& Utf16() const { return units_; }
  std::string Utf8() const { return Utf16ToUtf8(units_); }
  bool empty() const { return units_.empty(); }
  // GBK for a message: a character GBK cannot hold shows as '?'.
  Text Gbk() const { return Utf16ToGbk(units_); }
  // Whether GBK holds every character, so that Gbk() names this same path.
  bool FitsGbk() const { return GbkToUtf16(Gbk()) == units_; }

  FilePath operator+(const FilePath& tail) const { return FromUtf16(units_ + tail.units_); }
  bool operator==(const FilePath& other) const { return units_ == other.units_; }
  bool operator!=(const FilePath& other) const { return units_ != other.units_; }

 private:
  std::u16string units_;
};
