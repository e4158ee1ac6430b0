#include "update/bulletin.h"

#include "support/text_helpers.h"

namespace {

// The markers are written here in UTF-8 and turned into the program's GBK once.
Text Field(const Text& text, const char* startUtf8, const char* endUtf8) {
  return TextBetween(text, Utf8ToGbk(startUtf8), Utf8ToGbk(endUtf8));
}

}  // namespace

UpdateBulletin ReadBulletin(const Text& gbkText) {
  UpdateBulletin b;
  b.mainVersion = Field(gbkText, "主程序最新【", "】版本");
  b.clientVersion = Field(gbkText, "内嵌最新【", "】版本");
  b.forceFlag = Field(gbkText, "强制【", "】更新");
  b.changeLog = Field(gbkText, "更新【", "】日志");
  b.clientDigest = Field(gbkText, "内嵌校验【", "】SHA256");
  b.updaterDigest = Field(gbkText, "更新程序校验【", "】SHA256");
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
