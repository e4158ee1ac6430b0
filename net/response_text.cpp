/*
 * Turns a response body into GBK text. The bytes before the first NUL are searched for a meta
 * charset declaration, and that name is mapped through a fixed table to a Windows code page. The
 * body is decoded and converted only when the page is known and is not GBK. When there is no
 * declaration, the name is unknown or decoding fails, the bytes are kept as they came.
 */
#include "net/response_text.h"

#include <utility>

#include "support/code_page.h"

namespace {

Text Lower(Text text) {
  for (char& c : text) {
    // Lowers ASCII letters only, matching the all-lowercase names in the table.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The charset that a meta tag in the page's first 1024 bytes declares, or empty text.
Text DeclaredCharset(const Text& text, RegexObject& regex) {
  constexpr size_t kSearched = 1024;
  // A lazy match runs from "<meta" to "charset=", allows one optional non-word character such as a
  // quote, and captures word characters and hyphens. For <meta charset="utf-8"> it captures utf-8.
  // A declaration after byte 1024 is not seen.
  if (!regex.CreateAndExecute("<meta.+?charset=[^\\w]?([-\\w]+)", text.substr(0, kSearched))) return {};
  return regex.SubMatchText(1, 1);
}

}  // namespace

unsigned CharsetCodePage(const Text& charset) {
  static const std::pair<const char*, unsigned> kCharsets[] = {
      {"utf-8", 65001},       {"utf8", 65001},
      {"gbk", 936},           {"gb2312", 936},          {"x-gbk", 936},       {"cp936", 936},
      {"gb18030", 54936},     {"hz-gb-2312", 52936},
      {"big5", 950},          {"big5-hkscs", 950},      {"x-x-big5", 950},    {"cp950", 950},
      {"shift_jis", 932},     {"shift-jis", 932},       {"sjis", 932},        {"x-sjis", 932},
      {"ms_kanji", 932},      {"windows-31j", 932},     {"cp932", 932},
      {"euc-jp", 20932},      {"x-euc-jp", 20932},      {"iso-2022-jp", 50220},
      {"euc-kr", 949},        {"ks_c_5601-1987", 949},  {"cp949", 949},       {"windows-949", 949},
      {"iso-8859-1", 28591},  {"latin1", 28591},        {"iso-8859-2", 28592}, {"iso-8859-3", 28593},
      {"iso-8859-4", 28594},  {"iso-8859-5", 28595},    {"iso-8859-6", 28596}, {"iso-8859-7", 28597},
      {"iso-8859-8", 28598},  {"iso-8859-9", 28599},    {"iso-8859-13", 28603}, {"iso-8859-15", 28605},
      {"windows-874", 874},   {"tis-620", 874},
      {"windows-1250", 1250}, {"windows-1251", 1251},   {"windows-1252", 1252}, {"windows-1253", 1253},
      {"windows-1254", 1254}, {"windows-1255", 1255},   {"windows-1256", 1256}, {"windows-1257", 1257},
      {"windows-1258", 1258},
      {"koi8-r", 20866},      {"koi8-u", 21866},        {"us-ascii", 20127},  {"ascii", 20127},
  };
  const Text name = Lower(charset);
  for (const auto& [known, codePage] : kCharsets) {
    // The names must match exactly after lowering, with no trimming, so "utf-8 " gives 0.
    if (name == known) return codePage;
  }
  return 0;
}

Text DecodeResponseText(std::string_view bodyBytes, RegexObject& regex) {
  // With no NUL, find returns npos and substr keeps the whole body.
  const std::string_view received = bodyBytes.substr(0, bodyBytes.find('\0'));
  const Text text(received);
  const unsigned codePage = CharsetCodePage(DeclaredCharset(text, regex));
  // A GBK page is already in the program's own form: it is kept byte for byte.
  constexpr unsigned kGbk = 936;
  if (codePage == 0 || codePage == kGbk) return text;
  std::optional<std::u16string> decoded = DecodeCodePage(received, codePage);
  // A decoding failure returns the received bytes unchanged rather than empty text.
  if (!decoded) return text;
  return Utf16ToGbk(*decoded);
}
