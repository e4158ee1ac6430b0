// A response body as GBK text, decoded from the charset the page itself declares.
#pragma once
#include <string_view>

#include "support/regex_object.h"
#include "support/text.h"

// The Windows code page of a charset name as pages declare it ("utf-8", "big5",
// "shift_jis", "euc-kr", "iso-8859-2", "windows-1251", "gb18030", …; any case), or 0 for
// a name this program does not know.
unsigned CharsetCodePage(const Text& charset);

// The body up to its first NUL byte, as GBK text. When a meta tag in its first 1024 bytes
// declares a charset other than gbk or gb2312 that this system can decode, the body is
// decoded from that charset and converted to GBK; otherwise it is returned as received.
// `regex` is the calling request's expression object; it runs the meta tag pattern.
Text DecodeResponseText(std::string_view bodyBytes, RegexObject& regex);
