#include "support/pinyin_table.h"

#include <array>

#include "data/carried_data.h"

namespace {

constexpr int kFirstLead = 0xB0, kLastLead = 0xF7;
constexpr int kFirstTrail = 0xA1, kLastTrail = 0xFE;
constexpr int kTrails = kLastTrail - kFirstTrail + 1;
constexpr int kCodes = (kLastLead - kFirstLead + 1) * kTrails;

bool InTable(unsigned char lead, unsigned char trail) {
  return lead >= kFirstLead && lead <= kLastLead && trail >= kFirstTrail && trail <= kLastTrail;
}

int Slot(unsigned char lead, unsigned char trail) {
  return (lead - kFirstLead) * kTrails + (trail - kFirstTrail);
}

struct Table {
  std::array<std::vector<Text>, kCodes> readings;
  std::array<char, kCodes> firstLetter{};
};

std::vector<Text> SplitReadings(std::string_view list) {
  std::vector<Text> out;
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view one = list.substr(0, comma);
    if (!one.empty()) out.emplace_back(one);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return out;
}

Table BuildTable() {
  Table table;
  std::string_view text = CarriedTable("PinyinTable");
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 4 || line[2] != ' ') continue;
    unsigned char lead = static_cast<unsigned char>(line[0]);
    unsigned char trail = static_cast<unsigned char>(line[1]);
    if (!InTable(lead, trail)) continue;
    std::vector<Text> readings = SplitReadings(line.substr(3));
    if (readings.empty()) continue;
    int slot = Slot(lead, trail);
    table.firstLetter[slot] = readings.front().front();
    table.readings[slot] = std::move(readings);
  }
  return table;
}

const Table& TheTable() {
  static const Table table = BuildTable();
  return table;
}

}  // namespace

const std::vector<Text>& PinyinReadings(unsigned char lead, unsigned char trail) {
  static const std::vector<Text> kNone;
  if (!InTable(lead, trail)) return kNone;
  return TheTable().readings[Slot(lead, trail)];
}

char PinyinFirstLetter(unsigned char lead, unsigned char trail) {
  if (!InTable(lead, trail)) return 0;
  return TheTable().firstLetter[Slot(lead, trail)];
}
