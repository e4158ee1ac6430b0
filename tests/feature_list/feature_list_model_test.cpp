/*
 * Tests FeatureListModel against an in-memory list view. The catalogue is shown in pages of 50
 * rows, each closed by a count row; further pages come from a downward wheel at the end of the
 * list or from the selection moving onto the count row. Clicks report a row's instructions and
 * open the favourites menu through the hooks. Searches swap the active rows between the hits and
 * the catalogue. The fixture records each hook call, and the model is declared last because it is
 * built from the list, the catalogue and the hooks' captured this.
 */
#include "feature_list/feature_list_model.h"

#include <gtest/gtest.h>

#include "feature_list/first_letter_search.h"
#include "feature_list/memory_list_view.h"
#include "tests/gbk_literal.h"

namespace {

// Row i (counting from 1) gets the GBK prefix followed by i as its name, and 提示： followed by i as
// its instructions; for example, NumberedRows(2) gives 功能1 and 功能2.
std::vector<FeatureRow> NumberedRows(int n, const std::string& prefix = "功能") {
  std::vector<FeatureRow> rows;
  for (int i = 1; i <= n; ++i) {
    FeatureRow row;
    row.功能名称 = G(prefix) + std::to_string(i);
    row.使用说明 = G("提示：") + std::to_string(i);
    rows.push_back(row);
  }
  return rows;
}

class FeatureListModelTest : public ::testing::Test {
 protected:
  // Each status text is stored with its duration, and each menu request bumps a counter, so tests
  // can check what the model asked the window to do.
  FeatureListHooks Hooks() {
    FeatureListHooks hooks;
    hooks.showStatus = [this](const Text& text, int ms) { statuses_.emplace_back(text, ms); };
    hooks.popupFavouriteMenu = [this] { ++menus_; };
    return hooks;
  }

  // The list shows rows 1 … k-1 of `rows` in order, each with its position as item data,
  // and ends with the count row, whose item data is 0.
  void ExpectShowing(const std::vector<FeatureRow>& rows, int shown) {
    ASSERT_EQ(list_.ItemCount(), shown + 1);
    for (int i = 0; i < shown; ++i) {
      ASSERT_EQ(list_.ItemText(i), rows[i].功能名称) << i;
      ASSERT_EQ(list_.ItemData(i), i + 1) << i;
    }
    EXPECT_EQ(list_.ItemData(shown), 0);
    EXPECT_EQ(list_.ItemText(shown), CountRowText(shown, static_cast<int>(rows.size())));
  }
  // The last item is converted back to UTF-8 so it can be compared with the UTF-8 literals in the
  // tests.
  std::string CountRow() const { return GbkToUtf8(list_.ItemText(list_.ItemCount() - 1)); }

  MemoryListView list_{15};
  std::vector<FeatureRow> catalogue_;
  std::vector<std::pair<Text, int>> statuses_;
  int menus_ = 0;
  FeatureListModel model_{list_, catalogue_, Hooks()};
};

TEST(ScrolledToBottom, ComparesPositionAndPageWithTheMaximum) {
  struct Case { ScrollValues bar; bool bottom; } cases[] = {
      {{}, true},                                   // no scroll bar: fields stay 0
      {{0, 100, 10, 90, 90}, true},
      {{0, 100, 10, 91, 91}, true},
      {{0, 100, 10, 89, 89}, false},
      {{0, 100, 10, 0, 0}, false},
      {{0, 100, 0xFFFFFFFFu, 0, 0}, true},          // no wrap-around in the sum
  };
  // Streaming nPos labels the failing case.
  for (const Case& c : cases) EXPECT_EQ(ScrolledToBottom(c.bar), c.bottom) << c.bar.nPos;
}

// The same model is refilled for each case. The hint after the count appears only while rows
// remain unshown: 51 rows show 50 with the hint, while 50 rows show all of them without it.
TEST_F(FeatureListModelTest, PagesOfFiftyCloseWithTheCountRow) {
  struct Case { int rows; const char* firstCount; } cases[] = {
      {0, "─ 0 / 0 ─"}, {1, "─ 1 / 1 ─"}, {50, "─ 50 / 50 ─"},
      {51, "─ 50 / 51 ─ (滚动滚轮↓)"}, {120, "─ 50 / 120 ─ (滚动滚轮↓)"},
  };
  for (const Case& c : cases) {
    catalogue_ = NumberedRows(c.rows);
    model_.FillFeatureList(true, catalogue_);
    EXPECT_EQ(CountRow(), c.firstCount);
    ExpectShowing(catalogue_, std::min(c.rows, 50));
  }
}

// 120 rows take three wheel steps: 50, then 100, then 120, after which the wheel adds nothing. Any
// negative delta counts as downward, so -1 loads the last row of 51.
TEST_F(FeatureListModelTest, TheWheelAtTheEndAppendsTheNextPages) {
  catalogue_ = NumberedRows(120);
  model_.FillFeatureList(true, catalogue_);
  list_.ScrollToEnd();
  model_.OnMouseWheel(-120);
  EXPECT_EQ(CountRow(), "─ 100 / 120 ─ (滚动滚轮↓)");
  list_.ScrollToEnd();
  model_.OnMouseWheel(-120);
  EXPECT_EQ(CountRow(), "─ 120 / 120 ─");
  ExpectShowing(catalogue_, 120);
  EXPECT_EQ(list_.ItemData(119), 120);  // the 120th row, shown with the third page
  list_.ScrollToEnd();
  model_.OnMouseWheel(-120);            // everything shown: nothing more
  ExpectShowing(catalogue_, 120);

  catalogue_ = NumberedRows(51);
  model_.FillFeatureList(true, catalogue_);
  list_.ScrollToEnd();
  model_.OnMouseWheel(-1);
  EXPECT_EQ(CountRow(), "─ 51 / 51 ─");
  ExpectShowing(catalogue_, 51);
}

// Loading needs both the end of the list and a negative delta; a positive or zero delta loads
// nothing, even at the end.
TEST_F(FeatureListModelTest, TheWheelLoadsNothingUpwardsOrAwayFromTheEnd) {
  catalogue_ = NumberedRows(120);
  model_.FillFeatureList(true, catalogue_);
  list_.ScrollTo(10);
  model_.OnMouseWheel(-120);  // not at the end
  list_.ScrollToEnd();
  model_.OnMouseWheel(120);   // toward the top
  model_.OnMouseWheel(0);
  ExpectShowing(catalogue_, 50);
}

// Selecting row 48 leaves the page as it is; index 50 is the count row, and selecting it appends
// rows 51 to 100.
TEST_F(FeatureListModelTest, TheSelectionMovingOntoTheCountRowLoadsTheNextPage) {
  catalogue_ = NumberedRows(120);
  model_.FillFeatureList(true, catalogue_);
  list_.Select(48);
  model_.OnCurrentItemChanged();
  ExpectShowing(catalogue_, 50);
  list_.Select(50);  // the arrow key onto the count row scrolls it into view
  model_.OnCurrentItemChanged();
  ExpectShowing(catalogue_, 100);  // the old count row is gone, the new one is last
}

// No selection and the count row (item data 0) both yield no row and no hook calls. Index 1
// carries item data 2, so it gives position 2 and catalogue_[1]; the left click shows its
// instructions for 10000 ms, and the right click opens the menu once.
TEST_F(FeatureListModelTest, ClicksActOnRowsOfActiveRowsOnly) {
  catalogue_ = NumberedRows(3);
  model_.FillFeatureList(true, catalogue_);
  model_.OnItemClicked();
  model_.OnItemRightClicked();
  EXPECT_FALSE(model_.SelectedPosition());
  list_.Select(3);  // the count row
  model_.OnItemClicked();
  model_.OnItemRightClicked();
  EXPECT_FALSE(model_.SelectedRow());
  EXPECT_TRUE(statuses_.empty());
  EXPECT_EQ(menus_, 0);

  list_.Select(1);
  model_.OnItemClicked();
  model_.OnItemRightClicked();
  ASSERT_EQ(statuses_.size(), 1u);
  EXPECT_EQ(statuses_[0].first, catalogue_[1].使用说明);
  EXPECT_EQ(statuses_[0].second, 10000);
  EXPECT_EQ(menus_, 1);
  EXPECT_EQ(model_.SelectedPosition(), 2);
  EXPECT_EQ(model_.SelectedRow(), catalogue_[1]);
}

// The keyword is trimmed of ASCII and full-width spaces, so qlg matches only the last row by first
// letters, none of the 60 龙 rows. The hits become the active rows, numbered from 1 within the hit
// list. Blank, cue and empty keywords all clear the hits and show the catalogue's first page
// again.
TEST_F(FeatureListModelTest, ASearchShowsItsHitsAndTheirPositions) {
  catalogue_ = NumberedRows(60, "龙");
  catalogue_.push_back(NumberedRows(1, "虬龙棍")[0]);
  model_.FillFeatureList(true, catalogue_);
  model_.SearchFeatures(G("  qlg　"));
  ASSERT_EQ(model_.SearchResultRows().size(), 1u);
  EXPECT_EQ(&model_.ActiveRows(), &model_.SearchResultRows());
  ExpectShowing(model_.SearchResultRows(), 1);
  list_.Select(0);
  EXPECT_EQ(model_.SelectedRow(), catalogue_.back());

  for (const Text& whole : {Text("  "), CueText(), Text()}) {
    model_.SearchFeatures(whole);
    EXPECT_TRUE(model_.SearchResultRows().empty());
    ExpectShowing(catalogue_, 50);
  }
}

// With no hits, the catalogue stays active and the list shows only 0 / 0 until the wheel brings
// its first page back.
TEST_F(FeatureListModelTest, AnEmptyResultCountsAsNoSearch) {
  catalogue_ = NumberedRows(120);
  model_.FillFeatureList(true, catalogue_);
  model_.SearchFeatures("zzz");
  EXPECT_EQ(CountRow(), "─ 0 / 0 ─");
  EXPECT_EQ(&model_.ActiveRows(), &catalogue_);
  model_.OnMouseWheel(-120);  // the catalogue's pages come in
  EXPECT_EQ(CountRow(), "─ 50 / 120 ─ (滚动滚轮↓)");
  ExpectShowing(catalogue_, 50);
}

// A search works without a previous FillFeatureList; "1" hits only 功能1 of the five rows.
TEST_F(FeatureListModelTest, DiscardingTheSearchGoesBackToTheCatalogue) {
  catalogue_ = NumberedRows(5);
  model_.SearchFeatures("1");
  EXPECT_EQ(model_.SearchResultRows().size(), 1u);
  model_.DiscardSearchResults();
  EXPECT_EQ(&model_.ActiveRows(), &catalogue_);
}

}  // namespace
