// The texts the program carries, compiled in from data/tables/.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

// The exact GBK bytes (CR LF line ends) of a carried table; empty for an unknown name.
std::string_view CarriedTable(std::string_view name);
// The names of every carried table, sorted.
std::vector<std::string_view> CarriedTableNames();
