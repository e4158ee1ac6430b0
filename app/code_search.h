// The code viewer's table and its search: item names with their codes, filtered by the
// name or by the first letters of the name (which keep the code, so a code finds its line).
#pragma once
#include <string_view>
#include <vector>

#include "support/text.h"

// CodeViewerTable: the carried table, GBK, every line ending in CR LF.
std::string_view CodeViewerTable();
// CodeViewerLines: the table split at CR LF (the last piece is the empty text after the
// final CR LF).
std::vector<Text> SplitCodeViewerLines(std::string_view table);
// What 编辑框_代码 shows for the content `raw` of 编辑框_搜索代码: the whole table for an
// empty keyword or the cue text, otherwise every matching line followed by CR LF.
Text CodeSearch(const Text& raw, std::string_view table, const std::vector<Text>& lines);
