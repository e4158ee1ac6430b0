// Favourites read back from their records, matched to the catalogue rows they were saved
// from.
//
// A record keeps every text cut to the width of its field, so a long byte array comes back
// as its first bytes only, and applying that would write a shorter, broader patch than the
// feature's. The catalogue row of the same type whose name and search and replacement
// texts all begin with the stored ones gives the whole texts back. A record that may have
// lost part of a search or replacement text and that no row explains keeps what it holds
// and is flagged cannotApply; one whose texts are all whole stays as it was saved.
#pragma once
#include <cstddef>
#include <vector>

#include "catalogue/feature_row.h"
#include "support/text.h"

// Whether `stored`, read from a field `width` bytes wide, is what `whole` became when it
// was written there: equal, or, when it fills the field to the last byte, its first
// `width` bytes.
bool StoredTextMatches(const Text& stored, std::size_t width, const Text& whole);

// Whether one of the ten search and replacement texts fills its field, so that it may be
// the beginning of a longer text.
bool FavouritePairsMayBeCut(const FeatureRow& stored);

// What a favourite read from its record holds: the whole texts of its catalogue row (the
// rows of the same 类型 whose 功能名称 and ten search and replacement texts match the stored
// ones, as StoredTextMatches says, with the field widths of the favourites file); the first
// of them when several match and all write the same pairs. Otherwise the stored texts,
// with cannotApply set when a search or replacement text may have been cut.
FeatureRow MatchFavourite(const FeatureRow& stored, const std::vector<FeatureRow>& catalogue);

// MatchFavourite for each record of a file, in order, the catalogue indexed once.
std::vector<FeatureRow> MatchFavourites(const std::vector<FeatureRow>& stored,
                                        const std::vector<FeatureRow>& catalogue);
