// Searching and cutting GBK text: finding a text, the text between two markers, in
// front of or behind a separator, trimmed of spaces, split into items. Positions are
// 1-based byte positions; a failed search gives -1 or empty text.
#pragma once
#include <vector>

#include "support/text.h"

// 1-based position of the first occurrence of `needle` that starts at or after `from`
// (1-based; values below 1 mean 1), or -1. Case-sensitive searches compare bytes.
// Ignoring case, only one-byte ASCII letters fold, two-byte GBK characters compare as
// units and a match starts only at a character, so a trail byte never passes for a letter.
int FindText(const Text& text, const Text& needle, int from = 1, bool ignoreCase = false);
// 1-based position of the last occurrence that starts at or before `from`, or -1.
int FindTextBackward(const Text& text, const Text& needle, int from, bool ignoreCase = false);

Text TextBetween(const Text& text, const Text& startMarker, const Text& endMarker,
                 int startPosition = 0, bool ignoreCase = false);
Text TextBefore(const Text& text, const Text& separator, int position = 0, bool ignoreCase = false);
Text TextAfter(const Text& text, const Text& separator, int position = 0, bool ignoreCase = false);

// Removes ASCII spaces and full-width spaces (A1 A1) from both ends; tabs and line
// breaks stay.
Text TrimSpaces(const Text& text);
// Splits at every occurrence of `separator`; empty text gives no items.
std::vector<Text> SplitText(const Text& text, const Text& separator);
