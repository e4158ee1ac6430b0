// Name and title comparisons on GBK text that respect character boundaries: a trail byte
// of a two-byte character may be an ASCII letter or look like the start of another
// character, so byte-wise folding or searching would see matches that are not there.
#pragma once
#include <string_view>

// Whether `text` starts a two-byte GBK character at `index` (lead bytes 0x81–0xFE with a
// following byte).
bool IsGbkLeadAt(std::string_view text, size_t index);

// Executable file names: equal byte for byte, or, without caseSensitive, equal once ASCII
// letters that begin a character are folded. Trail bytes are compared as they are.
bool SameFileName(std::string_view a, std::string_view b, bool caseSensitive);

// Case-sensitive containment that only matches at character starts. An empty part is
// contained in every text.
bool ContainsAtCharacterStart(std::string_view text, std::string_view part);
