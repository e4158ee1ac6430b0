/*
 * Restores the whole texts of favourites read back from fixed-width records by finding the
 * catalogue rows they could have been cut from. SavedFrom tests one stored record against one row,
 * field by field, with StoredTextMatches. MatchAmong walks the candidates in catalogue order,
 * keeps the first row that matches, and gives up as soon as a later match writes different pairs.
 * MatchFavourite offers it the whole catalogue; MatchFavourites first groups catalogue indices by
 * IndexKey, so each record tests only the rows that share its cut type and name.
 */
#include "feature_list/favourite_match.h"

#include <string>
#include <unordered_map>

#include "feature_list/favourites_format.h"

namespace {

// Field numbers are 1-based, as in FavouritesFields. After name and type come the search and
// replacement texts in alternating order: pair 2's search is field 5 and its replacement field 6.
constexpr int kNameField = 1, kTypeField = 2, kFirstPairField = 3;

// FavouritesFields is indexed from 0 while field numbers start at 1, hence the minus one.
std::size_t Width(int field) { return FavouritesFields()[static_cast<std::size_t>(field - 1)].width; }
std::size_t SearchWidth(int pair) { return Width(kFirstPairField + 2 * (pair - 1)); }
std::size_t ReplaceWidth(int pair) { return Width(kFirstPairField + 2 * (pair - 1) + 1); }

// Stops at the first field whose stored text could not have come from the row's text.
bool SavedFrom(const FeatureRow& stored, const FeatureRow& row) {
  if (!StoredTextMatches(stored.类型, Width(kTypeField), row.类型)) return false;
  if (!StoredTextMatches(stored.功能名称, Width(kNameField), row.功能名称)) return false;
  for (int k = 1; k <= FeatureRow::kPairs; ++k) {
    if (!StoredTextMatches(stored.Search(k), SearchWidth(k), row.Search(k))) return false;
    if (!StoredTextMatches(stored.Replace(k), ReplaceWidth(k), row.Replace(k))) return false;
  }
  return true;
}

// Whether applying one row writes what applying the other does.
bool SamePatch(const FeatureRow& a, const FeatureRow& b) {
  // Names are not compared, so rows that differ only in name count as the same patch and do not
  // make a record ambiguous.
  if (a.类型 != b.类型) return false;
  for (int k = 1; k <= FeatureRow::kPairs; ++k) {
    if (a.Search(k) != b.Search(k) || a.Replace(k) != b.Replace(k)) return false;
  }
  return true;
}

// Type and name as far as a record keeps them: a stored record and every row it was saved
// from share this key, since a text shorter than its field must be whole.
std::string IndexKey(const FeatureRow& row) {
  // The '\0' keeps type "ab" with name "c" apart from type "a" with name "bc". A row's texts are
  // cut to the widths just as the record's were, so both give the same key.
  return row.类型.substr(0, Width(kTypeField)) + '\0' + row.功能名称.substr(0, Width(kNameField));
}

// `candidates` in catalogue order.
template <typename Candidates, typename RowOf>
FeatureRow MatchAmong(const FeatureRow& stored, const Candidates& candidates, RowOf rowOf) {
  const FeatureRow* found = nullptr;
  bool ambiguous = false;
  for (const auto& candidate : candidates) {
    const FeatureRow& row = rowOf(candidate);
    if (!SavedFrom(stored, row)) continue;
    // The first matching row is kept. Later matches that write the same pairs are passed over, so
    // the result is the earliest of them in catalogue order.
    if (!found) {
      found = &row;
    } else if (!SamePatch(*found, row)) {
      ambiguous = true;  // the record cannot tell which patch it was
      break;
    }
  }
  if (found && !ambiguous) {
    FeatureRow whole = *found;
    whole.cannotApply = false;
    return whole;
  }
  // When no row matches, or the matches disagree, the record's own texts are kept. cannotApply is
  // set only if some pair fills its field.
  FeatureRow kept = stored;
  kept.cannotApply = FavouritePairsMayBeCut(stored);
  return kept;
}

}  // namespace

bool StoredTextMatches(const Text& stored, std::size_t width, const Text& whole) {
  // With width 8, stored "AB CD" (5 bytes) is whole and must equal `whole` exactly. Stored "AB CD
  // EF" (8 bytes) also matches "AB CD EF 12", because the first 8 bytes agree.
  if (stored.size() != width) return stored == whole;
  return whole.size() >= width && whole.compare(0, width, stored) == 0;
}

bool FavouritePairsMayBeCut(const FeatureRow& stored) {
  for (int k = 1; k <= FeatureRow::kPairs; ++k) {
    if (stored.Search(k).size() >= SearchWidth(k) || stored.Replace(k).size() >= ReplaceWidth(k)) return true;
  }
  return false;
}

FeatureRow MatchFavourite(const FeatureRow& stored, const std::vector<FeatureRow>& catalogue) {
  return MatchAmong(stored, catalogue, [](const FeatureRow& row) -> const FeatureRow& { return row; });
}

std::vector<FeatureRow> MatchFavourites(const std::vector<FeatureRow>& stored,
                                        const std::vector<FeatureRow>& catalogue) {
  std::unordered_map<std::string, std::vector<std::size_t>> byKey;
  // Indices are pushed in ascending order, so each bucket keeps catalogue order as MatchAmong
  // requires.
  for (std::size_t i = 0; i < catalogue.size(); ++i) byKey[IndexKey(catalogue[i])].push_back(i);
  // A record whose key has no bucket goes through MatchAmong with no candidates. It keeps its
  // stored texts, flagged as FavouritePairsMayBeCut says.
  static const std::vector<std::size_t> kNone;
  std::vector<FeatureRow> matched;
  matched.reserve(stored.size());
  for (const FeatureRow& record : stored) {
    const auto it = byKey.find(IndexKey(record));
    matched.push_back(MatchAmong(record, it == byKey.end() ? kNone : it->second,
                                 [&](std::size_t i) -> const FeatureRow& { return catalogue[i]; }));
  }
  return matched;
}
