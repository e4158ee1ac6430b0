#include "update/bulletin.h"

namespace {

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The text between the first start marker and the next end marker after it.
Text Between(const Text& text, const Text& start, const Text& end) {
  const size_t found = FindAtCharacter(text, start);
  if (found == Text::npos) return {};
  const size_t contentStart = found + start.size();
  const size_t contentEnd = FindAtCharacter(text, end, contentStart);
  if (contentEnd == Text::npos) return {};
  return text.substr(contentStart, contentEnd - contentStart);
}

// The markers are written here in UTF-8 and turned into the program's GBK once.
Text Field(const Text& text, const char* startUtf8, const char* endUtf8) {
  return Between(text, Utf8ToGbk(startUtf8), Utf8ToGbk(endUtf8));
}

}  // namespace

size_t FindAtCharacter(const Text& text, const Text& needle, size_t from) {
  if (needle.empty()) return Text::npos;
  size_t at = 0;
  while (at < text.size()) {
    if (at >= from && text.compare(at, needle.size(), needle) == 0) return at;
    // A lead byte at the very end has no trail byte: it is a character of one byte.
    at += IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
  }
  return Text::npos;
}

UpdateBulletin ReadBulletin(const Text& gbkText) {
  UpdateBulletin b;
  b.mainVersion = Field(gbkText, "主程序最新【", "】版本");
  b.clientVersion = Field(gbkText, "内嵌最新【", "】版本");
  b.forceFlag = Field(gbkText, "强制【", "】更新");
  b.changeLog = Field(gbkText, "更新【", "】日志");
  b.clientDigest = Field(gbkText, "内嵌校验【", "】SHA256");
  b.updaterDigest = Field(gbkText, "更新程序校验【", "】SHA256");
  b.releaseNumber = Field(gbkText, "发布序号【", "】");
  b.clientSize = Field(gbkText, "内嵌大小【", "】字节");
  b.updaterSize = Field(gbkText, "更新程序大小【", "】字节");
  return b;
}

bool IsSha256Hex(const Text& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool ParseDecimal(const Text& text, uint64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  value = n;
  return true;
}
