/*
 * Decodes the bytes of a Windows code page into UTF-16 through glibc's iconv. IconvName turns the
 * page number into iconv's name, and DecodeCodePage converts into a growing UTF-16LE byte buffer,
 * writing U+FFFD for each byte that does not decode, then packs the byte pairs into char16_t
 * units.
 */
#include <iconv.h>

#include <cerrno>
#include <utility>

#include "support/code_page.h"

namespace {

// glibc's names of the Windows code pages that pages declare.
const char* IconvName(unsigned codePage) {
  // Pages listed here are found first by a linear scan; other pages fall through to the two
  // numbered ranges below.
  static const std::pair<unsigned, const char*> kNames[] = {
      {65001, "UTF-8"},  {950, "CP950"},        {932, "CP932"},    {20932, "EUC-JP"},
      {50220, "ISO-2022-JP"}, {949, "CP949"},   {54936, "GB18030"}, {936, "CP936"},
      {874, "CP874"},    {20866, "KOI8-R"},     {21866, "KOI8-U"}, {20127, "ASCII"},
      {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
  };
  for (const auto& [page, name] : kNames) {
    if (page == codePage) return name;
  }
  if (codePage >= 1250 && codePage <= 1258) {
    static const char* const kWindows[] = {"CP1250", "CP1251", "CP1252", "CP1253", "CP1254",
                                           "CP1255", "CP1256", "CP1257", "CP1258"};
    // The offset from 1250 indexes the list: 1252 gives index 2, "CP1252".
    return kWindows[codePage - 1250];
  }
  if (codePage >= 28591 && codePage <= 28599) {
    static const char* const kIso[] = {"ISO-8859-1", "ISO-8859-2", "ISO-8859-3",
                                       "ISO-8859-4", "ISO-8859-5", "ISO-8859-6",
                                       "ISO-8859-7", "ISO-8859-8", "ISO-8859-9"};
    return kIso[codePage - 28591];
  }
  return nullptr;
}

}  // namespace

std::optional<std::u16string> DecodeCodePage(std::string_view bytes, unsigned codePage) {
  const char* name = IconvName(codePage);
  if (name == nullptr) return std::nullopt;
  iconv_t cd = iconv_open("UTF-16LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // The first guess is four output bytes per input byte plus 16; an E2BIG doubles the buffer, and
  // the loop resumes where iconv stopped.
  std::string out(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  size_t used = 0;
  while (inLeft > 0) {
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    used = out.size() - outLeft;
    // A result other than -1 means iconv consumed all of the input.
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // An invalid or cut-off sequence: one U+FFFD for its first byte, as Windows does.
    if (out.size() - used < 2) out.resize(out.size() * 2);
    // U+FFFD is written low byte first, to match the UTF-16LE output.
    out[used++] = '\xFD';
    out[used++] = '\xFF';
    // Only the offending byte is skipped, so the next byte starts a fresh sequence.
    ++in;
    --inLeft;
  }
  iconv_close(cd);
  // Empty input never enters the loop and gives empty text, not nothing.
  std::u16string units(used / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(out[2 * i]) |
                                     (static_cast<unsigned char>(out[2 * i + 1]) << 8));
  }
  return units;
}
