// What the catalogue commands share: turning CATEGORY [ENTRY] on the command line into
// the rows that selecting them produces, and printing rows.
#pragma once
#include <string>
#include <vector>

#include "catalogue/feature_row.h"

// The rows of the selection named by args (UTF-8; none: 全部功能). False, with a message
// in `error`, for a category or entry that the boxes do not hold.
bool SelectedRows(const std::vector<std::string>& args, std::vector<FeatureRow>& rows,
                  std::string& error);

// The row named `name` (UTF-8) among the rows of the selection in selectionArgs. False,
// with a message in `error`, when the selection is unknown or holds no such row.
bool SelectedRowNamed(const std::string& name, const std::vector<std::string>& selectionArgs,
                      FeatureRow& row, std::string& error);

// Removes "--json" from args; true when it was there.
bool TakeJsonFlag(std::vector<std::string>& args);

// One row per line, UTF-8: the thirteen fields separated by TAB (TAB, CR, LF and backslash
// escaped as \t, \r, \n, \\), or one JSON object per row with the field names as keys.
// With `markCannotApply` each row gets one more field: "cannot apply" for a row flagged
// cannotApply and empty text otherwise, in JSON "cannotApply": true or false.
void PrintRows(const std::vector<FeatureRow>& rows, bool json, bool markCannotApply = false);
