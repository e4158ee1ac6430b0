// How it works: CreateAndExecute compiles the pattern with PCRE2 (16-bit, UTF, JIT where
// available) and runs the whole global iteration at once, keeping every match as the
// offsets of its groups. The reading operations then only cut texts out of the subject.
// The subject is UTF-16 checked once; the rest of an iteration passes PCRE2_NO_UTF_CHECK,
// which is most of the cost on long tables.
//
// Line ends. The carried tables end their lines in CR LF, and "." must still match a CR
// (the table patterns end in "\r" and rely on it). PCRE2 has one newline convention for
// both: with LF, "$" never matches before a CR LF; with ANYCRLF, "." stops at every CR.
// So LF stays the convention (for ".", "^" and the rest) and, in multi-line mode, every
// "$" outside a class is compiled as a look-around that stands before CR LF, before a
// bare LF and at the very end, but never between the CR and the LF of one line end.
// A bare CR is an ordinary character.
#include "support/regex_object.h"

#include <pcre2.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace {

struct CodeDeleter {
  void operator()(pcre2_code_16* code) const { pcre2_code_free_16(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data_16* data) const { pcre2_match_data_free_16(data); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context_16* context) const { pcre2_compile_context_free_16(context); }
};
using CodePtr = std::unique_ptr<pcre2_code_16, CodeDeleter>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data_16, MatchDataDeleter>;
using CompileContextPtr = std::unique_ptr<pcre2_compile_context_16, CompileContextDeleter>;

constexpr size_t kUnset = PCRE2_UNSET;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// What a multi-line "$" stands for: before CR LF, before an LF that no CR precedes, or at
// the end of the subject.
constexpr std::u16string_view kLineEnd = u"(?:(?=\\r\\n)|(?<!\\r)(?=\\n)|\\z)";

// Copies pattern[i] and the characters up to the next "\E" (or the end): a \Q…\E run,
// where nothing is special. Returns the index behind the copy.
size_t CopyQuoted(std::u16string_view pattern, size_t i, std::u16string& out) {
  size_t end = pattern.find(u"\\E", i);
  end = end == std::u16string_view::npos ? pattern.size() : end + 2;
  out.append(pattern.substr(i, end - i));
  return end;
}

// Copies the escape starting at pattern[i] (a backslash): "\Q" starts a quoted run, "\c"
// takes one more character, any other escape two characters (the rest of longer escapes
// such as \x{…} or \p{…} holds no "$", "[" or "]" that could be misread).
size_t CopyEscape(std::u16string_view pattern, size_t i, std::u16string& out) {
  if (i + 1 < pattern.size() && pattern[i + 1] == u'Q') return CopyQuoted(pattern, i, out);
  size_t length = (i + 1 < pattern.size() && pattern[i + 1] == u'c') ? 3 : 2;
  length = std::min(length, pattern.size() - i);
  out.append(pattern.substr(i, length));
  return i + length;
}

// Copies the class starting at pattern[i] ("["), as PCRE2 reads it with empty classes
// allowed: a "]" right after "[" or "[^" closes it, escapes and [:name:] are stepped over.
size_t CopyClass(std::u16string_view pattern, size_t i, std::u16string& out) {
  out.push_back(pattern[i++]);
  if (i < pattern.size() && pattern[i] == u'^') out.push_back(pattern[i++]);
  while (i < pattern.size()) {
    char16_t c = pattern[i];
    if (c == u']') {
      out.push_back(c);
      return i + 1;
    }
    if (c == u'\\') {
      i = CopyEscape(pattern, i, out);
      continue;
    }
    if (c == u'[' && i + 1 < pattern.size() && pattern[i + 1] == u':') {
      size_t close = pattern.find(u']', i + 2);
      if (close != std::u16string_view::npos && close > i + 2 && pattern[close - 1] == u':') {
        out.append(pattern.substr(i, close + 1 - i));
        i = close + 1;
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  return i;
}

// The pattern with every "$" that stands for a line end (not escaped, not in a class,
// a quoted run or a comment) replaced by kLineEnd.
std::u16string WithLineEndDollars(std::u16string_view pattern) {
  std::u16string out;
  out.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size();) {
    char16_t c = pattern[i];
    if (c == u'\\') {
      i = CopyEscape(pattern, i, out);
    } else if (c == u'[') {
      i = CopyClass(pattern, i, out);
    } else if (pattern.substr(i, 3) == u"(?#") {
      size_t close = pattern.find(u')', i);
      size_t end = close == std::u16string_view::npos ? pattern.size() : close + 1;
      out.append(pattern.substr(i, end - i));
      i = end;
    } else if (c == u'$') {
      out.append(kLineEnd);
      ++i;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

}  // namespace

struct RegexObject::State {
  std::u16string pattern;
  CodePtr code;
  // For each match: start/end offsets of group 0 … groupCount (kUnset when not taking part).
  std::vector<std::vector<std::pair<size_t, size_t>>> matches;
  int groupCount = 0;
  bool executed = false;  // a match collection was obtained
};

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;
RegexObject::RegexObject(RegexObject&&) noexcept = default;
RegexObject& RegexObject::operator=(RegexObject&&) noexcept = default;

void RegexObject::Release() {
  state_.reset();
  subject_.clear();
}

RegexObject RegexObject::Copy() const {
  RegexObject copy;
  copy.state_ = state_;
  copy.subject_ = subject_;
  return copy;
}

bool RegexObject::CreateAndExecute(const Text& pattern, const Text& subject,
                                   std::optional<bool> caseSensitive, std::optional<bool> multiline,
                                   std::optional<bool> global, std::optional<bool> quoteEscape) {
  Release();
  const bool ignoreCase = !caseSensitive.value_or(false);
  const bool multiLine = multiline.value_or(true);
  const bool allMatches = global.value_or(true);

  Text patternText = pattern;
  if (quoteEscape.value_or(false)) {
    const Text marker = Utf8ToGbk("#引号");
    for (size_t at = patternText.find(marker); at != Text::npos; at = patternText.find(marker, at + 1)) {
      patternText.replace(at, marker.size(), "\"");
    }
  }

  auto state = std::make_shared<State>();
  state->pattern = GbkToUtf16(patternText);
  subject_ = GbkToUtf16(subject);

  CompileContextPtr context(pcre2_compile_context_create_16(nullptr));
  if (!context) return false;
  pcre2_set_newline_16(context.get(), PCRE2_NEWLINE_LF);
  // "[]" matches nothing and "[^]" any character, as in the JavaScript family.
  uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF |
                     PCRE2_ALLOW_EMPTY_CLASS;
  if (ignoreCase) options |= PCRE2_CASELESS;
  std::u16string compiled;
  if (multiLine) {
    // "^" also after a final LF, where the subject's last (empty) line starts.
    options |= PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX;
    compiled = WithLineEndDollars(state->pattern);
  } else {
    options |= PCRE2_DOLLAR_ENDONLY;
    compiled = state->pattern;
  }
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  state->code.reset(pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(compiled.data()),
                                     compiled.size(), options, &errorCode, &errorOffset,
                                     context.get()));
  if (!state->code) {
    // Nothing to read: no matches, and every text operation gives empty text.
    subject_.clear();
    return false;
  }
  pcre2_jit_compile_16(state->code.get(), PCRE2_JIT_COMPLETE);  // falls back to the interpreter
  uint32_t captures = 0;
  pcre2_pattern_info_16(state->code.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
  state->groupCount = static_cast<int>(captures);

  MatchDataPtr data(pcre2_match_data_create_from_pattern_16(state->code.get(), nullptr));
  if (!data) {
    subject_.clear();
    return false;
  }
  auto subjectPtr = reinterpret_cast<PCRE2_SPTR16>(subject_.data());
  size_t start = 0;
  uint32_t matchOptions = 0;
  while (start <= subject_.size()) {
    int rc = pcre2_match_16(state->code.get(), subjectPtr, subject_.size(), start, matchOptions,
                            data.get(), nullptr);
    matchOptions = PCRE2_NO_UTF_CHECK;
    if (rc < 0) break;  // no match, or a matching error: the collection ends here
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer_16(data.get());
    std::vector<std::pair<size_t, size_t>> groups(captures + 1, {kUnset, kUnset});
    for (uint32_t g = 0; g <= captures && g < static_cast<uint32_t>(rc); ++g) {
      groups[g] = {ovector[2 * g], ovector[2 * g + 1]};
    }
    size_t matchStart = ovector[0];
    size_t matchEnd = ovector[1];
    state->matches.push_back(std::move(groups));
    if (!allMatches) break;
    if (matchEnd > matchStart) {
      start = matchEnd;
    } else {
      // An empty match: the next search starts one character further on.
      start = matchEnd + 1;
      if (matchEnd < subject_.size() && IsHighSurrogate(subject_[matchEnd])) ++start;
    }
  }
  state->executed = true;
  state_ = std::move(state);
  return true;
}

Text RegexObject::GetPattern() const { return state_ ? Utf16ToGbk(state_->pattern) : Text(); }

int RegexObject::MatchCount() const {
  return state_ && state_->executed ? static_cast<int>(state_->matches.size()) : 0;
}

Text RegexObject::MatchText(int match) const { return SubMatchText(match, 0); }

Text RegexObject::SubMatchText(int match, int group) const {
  if (!state_ || match < 1 || match > static_cast<int>(state_->matches.size())) return {};
  const auto& groups = state_->matches[static_cast<size_t>(match - 1)];
  if (group < 0 || group >= static_cast<int>(groups.size())) return {};
  auto [begin, end] = groups[static_cast<size_t>(group)];
  if (begin == kUnset || end < begin) return {};
  return Utf16ToGbk(std::u16string_view(subject_).substr(begin, end - begin));
}

int RegexObject::SubMatchCount() const {
  return MatchCount() > 0 ? state_->groupCount : 0;
}

Text RegexObject::Replace(const Text& replacementText) const {
  if (!state_ || !state_->executed) return {};
  const std::u16string replacement = GbkToUtf16(replacementText);
  std::u16string out;
  size_t copied = 0;
  for (const auto& groups : state_->matches) {
    auto [matchStart, matchEnd] = groups[0];
    out.append(subject_, copied, matchStart - copied);
    for (size_t i = 0; i < replacement.size(); ++i) {
      char16_t c = replacement[i];
      if (c != u'$' || i + 1 >= replacement.size()) {
        out.push_back(c);
        continue;
      }
      char16_t next = replacement[i + 1];
      if (next == u'$') {
        out.push_back(u'$');
      } else if (next == u'&') {
        out.append(subject_, matchStart, matchEnd - matchStart);
      } else if (next == u'`') {
        out.append(subject_, 0, matchStart);
      } else if (next == u'\'') {
        out.append(subject_, matchEnd, std::u16string::npos);
      } else if (next >= u'1' && next <= u'9' && static_cast<size_t>(next - u'0') < groups.size()) {
        auto [begin, end] = groups[static_cast<size_t>(next - u'0')];
        if (begin != kUnset) out.append(subject_, begin, end - begin);
      } else {
        out.push_back(c);  // not a substitution: the dollar stays as written
        continue;
      }
      ++i;
    }
    copied = matchEnd;
  }
  out.append(subject_, copied, std::u16string::npos);
  return Utf16ToGbk(out);
}
