// A small zip writer for the tests: stored or deflated entries with any name bytes, the
// UTF-8 name flag on demand, and sizes, flags and methods that may lie, written to a real file.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

struct ZipEntrySpec {
  std::string name;        // raw name bytes as stored
  std::string data;        // the entry's content (empty for a folder entry "x/")
  bool utf8Name = false;   // general-purpose flag bit 11
  bool deflate = true;
  int64_t declaredSize = -1;  // the uncompressed size written into the headers; -1: the real one
  bool badCrc = false;        // a CRC that does not match the data
  bool encrypted = false;     // general-purpose flag bit 0 (the data itself stays plain)
  int method = -1;            // the method written into the headers; -1: 8 or 0 as deflate says
};

class ZipWriter {
 public:
  static bool Write(const std::filesystem::path& file, const std::vector<ZipEntrySpec>& entries) {
    std::string out, central;
    for (const ZipEntrySpec& e : entries) {
      const std::string packed = e.deflate ? Deflate(e.data) : e.data;
      const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                       static_cast<uInt>(e.data.size()))) ^
                         (e.badCrc ? 1u : 0u);
      const uint32_t size = e.declaredSize < 0 ? static_cast<uint32_t>(e.data.size())
                                               : static_cast<uint32_t>(e.declaredSize);
      const uint16_t flag = static_cast<uint16_t>((e.utf8Name ? (1u << 11) : 0) | (e.encrypted ? 1u : 0));
      const uint16_t method = static_cast<uint16_t>(e.method >= 0 ? e.method : e.deflate ? 8 : 0);
      const uint32_t offset = static_cast<uint32_t>(out.size());
      Put32(out, 0x04034b50);
      Put16(out, 20), Put16(out, flag), Put16(out, method), Put16(out, 0), Put16(out, 0x21);
      Put32(out, crc), Put32(out, static_cast<uint32_t>(packed.size())), Put32(out, size);
      Put16(out, static_cast<uint16_t>(e.name.size())), Put16(out, 0);
      out += e.name;
      out += packed;
      Put32(central, 0x02014b50);
      Put16(central, 20), Put16(central, 20), Put16(central, flag), Put16(central, method);
      Put16(central, 0), Put16(central, 0x21);
      Put32(central, crc), Put32(central, static_cast<uint32_t>(packed.size())), Put32(central, size);
      Put16(central, static_cast<uint16_t>(e.name.size())), Put16(central, 0), Put16(central, 0);
      Put16(central, 0), Put16(central, 0), Put32(central, 0), Put32(central, offset);
      central += e.name;
    }
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0), Put16(out, 0);
    Put16(out, static_cast<uint16_t>(entries.size())), Put16(out, static_cast<uint16_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(central.size())), Put32(out, centralOffset), Put16(out, 0);
    std::ofstream file_out(file, std::ios::binary | std::ios::trunc);
    file_out.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file_out);
  }

  // Raw deflate, as zip stores it.
  static std::string Deflate(const std::string& data) {
    z_stream s{};
    deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, static_cast<uLong>(data.size())), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
  }

 private:
  static void Put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
  }
  static void Put32(std::string& s, uint32_t v) {
    Put16(s, static_cast<uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<uint16_t>(v >> 16));
  }
};
