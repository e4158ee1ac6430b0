#include "update/package_caption.h"

#include <cstdio>
#include <string>

namespace {

bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The length of the character at `i`: two bytes for a GBK lead byte with a trail.
size_t CharLength(const Text& text, size_t i) {
  return IsGbkLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// PathFindFileName: behind the last separator that is followed by a character other than a
// separator, so "a\b\" still gives "b\".
Text FileNamePart(const Text& path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); i += CharLength(path, i)) {
    const char c = path[i];
    if ((c == '\\' || c == '/' || c == ':') && i + 1 < path.size() && path[i + 1] != '\\' && path[i + 1] != '/') {
      start = i + 1;
    }
  }
  return path.substr(start);
}

// PathFindExtension: the position of the last '.' that no '\' or space follows, or the end.
size_t ExtensionStart(const Text& name) {
  size_t found = name.size();
  for (size_t i = 0; i < name.size(); i += CharLength(name, i)) {
    const char c = name[i];
    if (c == '\\' || c == ' ') {
      found = name.size();
    } else if (c == '.') {
      found = i;
    }
  }
  return found;
}

}  // namespace

Text ProgressCaption(const Text& prefix, int64_t received, int32_t packageSize) {
  if (received < 0) received = 0;
  if (packageSize <= 0) return prefix + std::to_string(received / 1024) + "KB";
  if (received > packageSize) received = packageSize;
  // Hundredths of a percent rounded half-up in integers: floor((2·r·10000 + s) / (2·s)).
  // received ≤ size < 2^31, so the product stays far inside 64 bits.
  const int64_t size = packageSize;
  const int64_t hundredths = (received * 20000 + size) / (2 * size);
  char number[32];
  std::snprintf(number, sizeof number, "%.13g", static_cast<double>(hundredths) / 100.0);
  return prefix + number + "\xA3\xA5";  // full-width ％
}

Text FileStem(const Text& path) {
  const Text name = FileNamePart(path);
  size_t last = name.size();
  for (size_t i = 0; i < name.size(); i += CharLength(name, i)) last = i;
  if (last < name.size() && name[last] == '\\') return {};
  return name.substr(0, ExtensionStart(name));
}
