/*
 * Converts text to and from spaced hexadecimal pairs of its UTF-16 bytes. Encoding widens the
 * text, turns each byte into two digits and separates the pairs with spaces. Decoding trims outer
 * spaces, keeps two of every three characters, turns the pairs back into bytes and narrows them.
 * Both byte loops may call a hook. It is kept in one process-wide, mutex-guarded slot together
 * with the id of the thread that set it, and each conversion copies it once at its start.
 */
#include "support/unicode_hex.h"

#include <mutex>
#include <thread>

namespace {

struct MessageHook {
  std::mutex mutex;
  std::function<void()> hook;
  std::thread::id owner;
};

MessageHook& Hook() {
  static MessageHook hook;
  return hook;
}

// The installed hook if this thread installed it, otherwise nothing.
std::function<void()> HookForThisThread() {
  MessageHook& h = Hook();
  std::lock_guard<std::mutex> lock(h.mutex);
  if (!h.hook || h.owner != std::this_thread::get_id()) return {};
  return h.hook;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string_view TrimAsciiSpaces(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  // Empty or all-space input gives the empty view.
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

void SetHexConversionMessageHook(std::function<void()> hook) {
  MessageHook& h = Hook();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.hook = std::move(hook);
  h.owner = std::this_thread::get_id();
}

Text BytesToHex(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::function<void()> pump = HookForThisThread();
  Text out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
    if (pump) pump();
  }
  return out;
}

std::string HexPairsToBytes(std::string_view text) {
  std::function<void()> pump = HookForThisThread();
  std::string out;
  out.reserve(text.size() / 2 + 1);
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    // Only hexadecimal digits add to the value, so "4G" gives 0x04 and "GG" gives 0. At an odd
    // length the last single character forms a byte on its own.
    for (char c : text.substr(i, 2)) {
      int digit = HexDigitValue(c);
      if (digit >= 0) value = value * 16 + static_cast<unsigned>(digit);
    }
    out.push_back(static_cast<char>(value & 0xFF));
    if (pump) pump();
  }
  return out;
}

Text UnicodeHexEncode(std::string_view text) {
  if (text.empty()) return {};
  Text digits = BytesToHex(TextToWide(text, /*dropTerminator=*/true));
  Text out;
  out.reserve(digits.size() * 3 / 2);
  // For "中" the digits "2D4E" become "2D 4E": a space goes before every pair except the first, so
  // n bytes give 3n - 1 characters.
  for (size_t i = 0; i < digits.size(); i += 2) {
    if (i > 0) out.push_back(' ');
    out.append(digits, i, 2);
  }
  return out;
}

Text UnicodeHexDecode(std::string_view hex) {
  std::string_view t = TrimAsciiSpaces(hex);
  // Deleting the byte at 1-based position 2k + 1, for k = 1 .. len / 3, one after the
  // other, removes exactly the original bytes at 0-based positions 2, 5, 8, …: the
  // separators of a well-formed text, whatever character they are.
  std::string pairs;
  pairs.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (i % 3 != 2) pairs.push_back(t[i]);
  }
  return WideToText(HexPairsToBytes(pairs));
}
