// The regular expression service: one pattern over one subject, then its matches and
// groups read by 1-based number. PCRE2's 16-bit library does the matching, in the
// JavaScript family of syntax: \uXXXX escapes, "." matching everything but LF (a CR
// included), lazy quantifiers, numbered groups, the empty classes "[]" (nothing) and
// "[^]" (any character). Unless the optional flags say otherwise every pattern ignores
// case, is multi-line and global. In multi-line mode a line ends at LF or CR LF: "^"
// matches behind either, "$" in front of either (never between its CR and LF) and at the
// end; a bare CR ends no line. Texts cross into PCRE2 as UTF-16 and come back as GBK.
// An invalid pattern leaves nothing to read: no matches, and empty text from every text
// operation (GetPattern and Replace included).
#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "support/text.h"

class RegexObject {
 public:
  RegexObject();
  ~RegexObject();
  RegexObject(RegexObject&&) noexcept;
  RegexObject& operator=(RegexObject&&) noexcept;
  RegexObject(const RegexObject&) = delete;
  RegexObject& operator=(const RegexObject&) = delete;

  // Drops the expression, the matches and the subject (the destructor does the same).
  void Release();
  // A new object over the same expression and matches, with its own copy of the subject.
  RegexObject Copy() const;
  // Compiles `pattern` and finds its matches in `subject`. True when the pattern
  // compiled (also when nothing matched); false for an invalid pattern.
  bool CreateAndExecute(const Text& pattern, const Text& subject,
                        std::optional<bool> caseSensitive = std::nullopt,
                        std::optional<bool> multiline = std::nullopt,
                        std::optional<bool> global = std::nullopt,
                        std::optional<bool> quoteEscape = std::nullopt);
  void DoNothing() {}
  Text GetPattern() const;
  // The subject with every match replaced; $1…$9, $&, $`, $' and $$ in the replacement.
  // Empty text when there is no match collection (no pattern run, or an invalid one).
  Text Replace(const Text& replacement) const;
  int MatchCount() const;
  Text MatchText(int match) const;                  // 1-based; empty beyond the last
  Text SubMatchText(int match, int group) const;    // 1-based; empty when not taken part
  int SubMatchCount() const;                        // groups of the first match

 private:
  struct State;
  std::shared_ptr<const State> state_;  // shared by Copy(); immutable once executed
  std::u16string subject_;
};
