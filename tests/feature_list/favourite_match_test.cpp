// Records read back from the favourites file, matched to the catalogue rows they were saved
// from. The records go through the real record format (cut to the field widths) and the
// catalogue is the real one, all of it.
#include "feature_list/favourite_match.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/whole_catalogue.h"
#include "feature_list/favourites_format.h"
#include "tests/gbk_literal.h"

namespace {

// What the file gives back of `row`.
FeatureRow Saved(const FeatureRow& row) { return DecodeFavouriteRecord(EncodeFavouriteRecord(1, row)); }

const std::vector<FeatureRow>& Catalogue() {
  static const std::shared_ptr<const std::vector<FeatureRow>> rows = WholeCatalogue();
  return *rows;
}

FeatureRow Row(const Text& name, const char* type, const Text& search, const Text& replace) {
  FeatureRow row;
  row.功能名称 = name;
  row.类型 = G(type);
  row.搜索1 = search;
  row.替换1 = replace;
  row.使用说明 = G("提示：") + name;
  return row;
}

TEST(StoredTextMatches, AShortTextMustBeEqualAFullOneABeginning) {
  struct Case {
    const char* stored;
    size_t width;
    const char* whole;
    bool matches;
  } cases[] = {
      {"00 01", 20, "00 01", true},
      {"00 01", 20, "00 01 02", false},  // shorter than its field: it was not cut
      {"00 01 02", 20, "00 01", false},
      {"", 20, "", true},
      {"", 20, "00", false},
      {"00 00 00 00 00 00 F0", 20, "00 00 00 00 00 00 F0", true},  // 20 bytes, whole
      {"00 00 00 00 00 00 F0", 20, "00 00 00 00 00 00 F0 3F 00", true},
      {"00 00 00 00 00 00 F1", 20, "00 00 00 00 00 00 F0 3F 00", false},
      {"00 00 00 00 00 00 F0", 20, "00 00 00 00 00 00 F", false},  // the whole is shorter
      {"abcd", 4, "abcdef", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoredTextMatches(c.stored, c.width, c.whole), c.matches)
        << "'" << c.stored << "' (" << c.width << ") / '" << c.whole << "'";
  }
}

// Every catalogue row saved and read back gives back its whole texts, one record at a time
// and a file at a time; the rows whose texts did not fit are among them.
TEST(MatchFavourite, EveryCatalogueRowComesBackWhole) {
  const std::vector<FeatureRow>& catalogue = Catalogue();
  ASSERT_EQ(catalogue.size(), 2573u);
  std::vector<FeatureRow> saved;
  size_t cut = 0;
  for (const FeatureRow& row : catalogue) {
    saved.push_back(Saved(row));
    if (!(saved.back() == row)) ++cut;
  }
  EXPECT_GE(cut, 284u);  // the long byte arrays, the long names and usage texts
  const std::vector<FeatureRow> matched = MatchFavourites(saved, catalogue);
  ASSERT_EQ(matched.size(), catalogue.size());
  for (size_t i = 0; i < catalogue.size(); ++i) {
    ASSERT_EQ(matched[i], catalogue[i]) << "row " << i + 1 << " " << GbkToUtf8(catalogue[i].功能名称);
    ASSERT_EQ(MatchFavourite(saved[i], catalogue), catalogue[i]) << "row " << i + 1;
  }
}

TEST(MatchFavourite, RecordsThatNoRowExplains) {
  const std::vector<FeatureRow>& catalogue = Catalogue();
  const FeatureRow attack = *std::find_if(catalogue.begin(), catalogue.end(), [](const FeatureRow& r) {
    return r.功能名称 == G("修改攻击（图内修改）");
  });
  ASSERT_GT(attack.搜索1.size(), 20u);

  struct Case {
    const char* what;
    FeatureRow stored;
    bool cannotApply;
  } cases[] = {
      {"cut byte array under a name the catalogue does not hold",
       Saved(Row(G("自制攻击"), "字节数组", attack.搜索1, attack.替换1)), true},
      {"cut replacement only",
       Saved(Row(G("自制回血"), "字节数组", "00 00 24 40", attack.替换1)), true},
      {"a text of exactly 20 bytes may have been cut",
       Row(G("自制二十"), "文本型", "abcdefghijklmnopqrst", "x"), true},
      {"the catalogue's name and cut texts, but another type",
       [&] { FeatureRow r = Saved(attack); r.类型 = G("双浮点数"); return r; }(), true},
      {"the catalogue's name, a cut search that begins differently",
       [&] { FeatureRow r = Saved(attack); r.搜索1[0] = '1'; return r; }(), true},
      {"the catalogue's name and a stored search shorter than its field but not whole",
       [&] {
         FeatureRow r = Saved(attack);
         r.搜索1 = attack.搜索1.substr(0, 11);
         r.替换1 = attack.替换1.substr(0, 11);
         return r;
       }(),
       false},
      {"short texts under a new name", Row(G("自制文本"), "文本型", "HandMade", "Changed"), false},
      {"a long name cut, short texts", Saved(Row(G(std::string(30, 'x') + "很长的自制名称很长的自制名称"),
                                                   "文本型", "HandMade", "Changed")), false},
  };
  std::vector<FeatureRow> file;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FeatureRow matched = MatchFavourite(c.stored, catalogue);
    FeatureRow expected = c.stored;  // kept as stored, whatever the flag
    expected.cannotApply = c.cannotApply;
    EXPECT_EQ(matched, expected);
    EXPECT_EQ(FavouritePairsMayBeCut(c.stored), c.cannotApply);
    file.push_back(c.stored);
  }
  const std::vector<FeatureRow> matched = MatchFavourites(file, catalogue);
  for (size_t i = 0; i < file.size(); ++i) EXPECT_EQ(matched[i], MatchFavourite(file[i], catalogue)) << cases[i].what;
}

// A record that fits two rows takes the first when both write the same pairs, and is not
// applied when they write different ones.
TEST(MatchFavourite, ARecordThatFitsTwoRows) {
  const Text longSearch = "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 24 40";
  const Text name = G("两行同名");
  FeatureRow first = Row(name, "字节数组", longSearch, "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 34 40");
  FeatureRow sameWrites = first;
  sameWrites.使用说明 = G("提示：另一段说明");
  FeatureRow otherWrites = first;
  otherWrites.替换1 = "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 44 40";

  EXPECT_EQ(MatchFavourite(Saved(sameWrites), {first, sameWrites}), first);
  const FeatureRow unsure = MatchFavourite(Saved(first), {first, otherWrites});
  EXPECT_TRUE(unsure.cannotApply);
  EXPECT_EQ(unsure.搜索1, Saved(first).搜索1);
  EXPECT_EQ(MatchFavourites({Saved(first)}, {first, otherWrites}), std::vector<FeatureRow>{unsure});
  // With no catalogue at all, only the cut flag counts.
  EXPECT_TRUE(MatchFavourite(Saved(first), {}).cannotApply);
  EXPECT_FALSE(MatchFavourite(Row(name, "字节数组", "00 01", "00 02"), {}).cannotApply);
}

}  // namespace
