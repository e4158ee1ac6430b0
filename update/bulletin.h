// The update bulletin: a free UTF-8 text on the update server from which only marked
// values are read. Each value is the text between its start marker and the next end
// marker after it, case-sensitive, searched from the beginning of the text. Markers are
// found only where a character of the GBK text begins, never across the two bytes of one
// character.
#pragma once
#include <cstdint>

#include "support/text.h"

struct UpdateBulletin {
  Text mainVersion;    // 主程序最新【…】版本
  Text clientVersion;  // 内嵌最新【…】版本
  Text forceFlag;      // 强制【…】更新; "假" makes the main-program update optional
  Text changeLog;      // 更新【…】日志, may span lines
  Text clientDigest;   // 内嵌校验【…】SHA256, SHA-256 of dv3nq.zip as 64 hex digits
  Text updaterDigest;  // 更新程序校验【…】SHA256, SHA-256 of gxcx.zip
  Text releaseNumber;  // 发布序号【…】, the bulletin's release, never lower than one accepted before
  Text clientSize;     // 内嵌大小【…】字节, the size of dv3nq.zip in bytes
  Text updaterSize;    // 更新程序大小【…】字节, the size of gxcx.zip
};

// The fields of a bulletin already converted to GBK. A missing marker gives an empty field.
UpdateBulletin ReadBulletin(const Text& gbkText);

// Whether `text` is a SHA-256 digest written as exactly 64 hex digits (either case).
bool IsSha256Hex(const Text& text);

// A number written as 1 to 18 ASCII decimal digits and nothing else; false otherwise.
bool ParseDecimal(const Text& text, uint64_t& value);

// The first occurrence of `needle` in GBK `text` at or after byte `from` that begins where a
// character begins; npos when there is none.
size_t FindAtCharacter(const Text& text, const Text& needle, size_t from = 0);
