/*
 * Maps a 1-based pair number to its named field. Any other number, including 0, falls through to
 * pair 5.
 */
#include "catalogue/feature_row.h"

Text& FeatureRow::Search(int pair) {
  switch (pair) {
    case 1: return 搜索1;
    case 2: return 搜索2;
    case 3: return 搜索3;
    case 4: return 搜索4;
    default: return 搜索5;
  }
}

Text& FeatureRow::Replace(int pair) {
  switch (pair) {
    case 1: return 替换1;
    case 2: return 替换2;
    case 3: return 替换3;
    case 4: return 替换4;
    default: return 替换5;
  }
}
