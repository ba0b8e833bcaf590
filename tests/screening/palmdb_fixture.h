// Small PalmDB files built in memory for the palmdb and screening tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::screening::testing {

inline void put_big_endian(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) {
    bytes[at + i] = static_cast<char>((value >> (8 * (width - 1 - i))) & 0xFF);
  }
}

// A header naming `count` records whose list holds `offsets` (as many as
// given, which may be fewer than `count`), with no record data after it.
inline std::string palmdb_header(std::uint16_t count, const std::vector<std::uint32_t>& offsets,
                                 std::string_view type_creator = "BOOKMOBI") {
  std::string bytes(78, '\0');
  bytes.replace(0, 4, "book");
  bytes.replace(60, type_creator.size(), type_creator);
  put_big_endian(bytes, 76, count, 2);
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    std::string entry(8, '\0');
    put_big_endian(entry, 0, offsets[i], 4);
    put_big_endian(entry, 5, static_cast<std::uint32_t>(i), 3);  // unique id
    bytes += entry;
  }
  return bytes;
}

// A well-formed PalmDB file holding `records`: header, record list, the usual
// two bytes of padding, then the records one after another.
inline std::string palmdb_file(const std::vector<std::string>& records,
                               std::string_view type_creator = "BOOKMOBI") {
  std::vector<std::uint32_t> offsets;
  std::uint32_t at = 78 + 8 * records.size() + 2;
  for (const std::string& r : records) {
    offsets.push_back(at);
    at += r.size();
  }
  std::string bytes =
      palmdb_header(static_cast<std::uint16_t>(records.size()), offsets, type_creator);
  bytes += std::string(2, '\0');
  for (const std::string& r : records) bytes += r;
  return bytes;
}

}  // namespace tavrel::screening::testing
