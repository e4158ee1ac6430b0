// The update bulletin: a free UTF-8 text on the update server from which only marked
// values are read. Each value is the text between its start marker and the next end
// marker after it, case-sensitive, searched from the beginning of the text.
#pragma once
#include "support/text.h"

struct UpdateBulletin {
  Text mainVersion;    // 主程序最新【…】版本
  Text clientVersion;  // 内嵌最新【…】版本
  Text forceFlag;      // 强制【…】更新; "假" makes the main-program update optional
  Text changeLog;      // 更新【…】日志, may span lines
  Text clientDigest;   // 内嵌校验【…】SHA256, SHA-256 of dv3nq.zip as 64 hex digits
  Text updaterDigest;  // 更新程序校验【…】SHA256, SHA-256 of gxcx.zip
};

// The fields of a bulletin already converted to GBK. A missing marker gives an empty field.
UpdateBulletin ReadBulletin(const Text& gbkText);

// Whether `text` is a SHA-256 digest written as exactly 64 hex digits (either case).
bool IsSha256Hex(const Text& text);
