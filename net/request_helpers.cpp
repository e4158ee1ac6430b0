/*
 * Text helpers for header blocks and cookie lists, splitting at CRLF or at "; " through SplitText.
 * MergeCookies builds on CookieName and RemoveDuplicateItems. Returned items come first, and a
 * submitted item joins only when its name is new. Items ending in "=deleted" are then dropped and
 * exact repeats removed.
 */
#include "net/request_helpers.h"

#include <algorithm>

#include "support/text_helpers.h"

Text HeaderValue(const Text& headerBlock, const Text& name) {
  for (const Text& line : SplitText(headerBlock, "\r\n")) {
    // The name must start the line with matching case, and the first such line wins. The value is
    // what follows "name: ", so a line with no space after the colon does not yield it.
    if (line.compare(0, name.size(), name) == 0) return TextAfter(line, name + ": ");
  }
  return {};
}

Text CapitaliseFirst(const Text& text) {
  if (text.empty()) return text;
  Text out = text;
  // Only an ASCII lowercase first byte is raised, so GBK multibyte text passes unchanged.
  if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

Text NormaliseHeaderNames(const Text& headerBlock) {
  Text out;
  for (const Text& line : SplitText(headerBlock, "\r\n")) {
    size_t colon = line.find(':');
    // Lines without a colon are left out of the result.
    if (colon == Text::npos) continue;
    Text name = line.substr(0, colon);
    Text newName;
    if (name.find('-') == Text::npos) {
      newName = CapitaliseFirst(name);
    } else {
      // For example, "content-type" becomes "Content-Type". Only the first letter of each piece is
      // raised and the rest is kept as given.
      std::vector<Text> pieces = SplitText(name, "-");
      for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) newName += "-";
        newName += CapitaliseFirst(pieces[i]);
      }
    }
    out += newName + line.substr(colon) + "\r\n";
  }
  // Removes the CRLF after the last line.
  if (out.size() >= 2) out.resize(out.size() - 2);
  return out;
}

Text CookieName(const Text& item) {
  size_t equals = item.find('=');
  Text name = equals == Text::npos ? item : item.substr(0, equals);
  // Spaces around the name are trimmed, so " sid =1" gives "sid". A name made only of spaces gives
  // empty text.
  size_t first = name.find_first_not_of(' ');
  if (first == Text::npos) return {};
  size_t last = name.find_last_not_of(' ');
  return name.substr(first, last - first + 1);
}

Text RemoveDuplicateItems(const Text& text, const Text& separator) {
  std::vector<Text> kept;
  for (const Text& item : SplitText(text, separator)) {
    // Keeps the first occurrence of each item in its original order.
    if (std::find(kept.begin(), kept.end(), item) == kept.end()) kept.push_back(item);
  }
  Text out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += separator;
    out += kept[i];
  }
  return out;
}

namespace {

// Trims, and turns a final ";" into "; " so that splitting at "; " sees a whole item.
Text PrepareCookieText(const Text& text) {
  Text trimmed = TrimSpaces(text);
  if (!trimmed.empty() && trimmed.back() == ';') trimmed += ' ';
  return trimmed;
}

// Items of a cookie text; empty pieces (from "; ; " or a trailing separator) are no items.
std::vector<Text> CookieItems(const Text& text) {
  std::vector<Text> items;
  for (Text& item : SplitText(text, "; ")) {
    if (!item.empty()) items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

Text MergeCookies(Text& submitted, const Text& returned) {
  submitted = PrepareCookieText(submitted);
  std::vector<Text> merged = CookieItems(PrepareCookieText(returned));
  for (const Text& item : CookieItems(submitted)) {
    const Text name = CookieName(item);
    bool known = std::any_of(merged.begin(), merged.end(),
                             [&](const Text& other) { return CookieName(other) == name; });
    // An item whose name a returned item already has is skipped; this is how returned items win.
    if (!known) merged.push_back(item);
  }
  static const Text kDeleted = "=deleted";
  Text out;
  for (const Text& item : merged) {
    // An item ending in "=deleted", such as "sid=deleted", is left out of the result.
    bool deleted = item.size() >= kDeleted.size() &&
                   item.compare(item.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0;
    if (!deleted) out += item + "; ";
  }
  if (out.size() >= 2) out.resize(out.size() - 2);
  out = RemoveDuplicateItems(out, "; ");
  submitted = out;
  return out;
}
