// A ZIP writer for tests: members are laid out byte by byte, so a test can
// give an entry any flag, method, CRC-32 or size, valid or not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::testing {

struct ZipMember {
  std::string name = {};     // raw bytes, as stored
  std::string content = {};  // uncompressed
  std::uint16_t method = 0;  // 0 stored, 8 DEFLATE; any other value stores `content` as it is
  bool utf8_name = false;    // general-purpose bit 11
  bool encrypted = false;    // general-purpose bit 0 (the data is not really encrypted)
  std::optional<std::uint32_t> crc = std::nullopt;  // in place of the true CRC-32
  // An uncompressed size written into the central directory (as a ZIP64 extra
  // field when it does not fit 32 bits) in place of the true one.
  std::optional<std::uint64_t> claimed_size = std::nullopt;
  bool bad_local_signature = false;
};

struct ZipLayout {
  std::uint16_t disk_number = 0;  // of the end-of-central-directory record
  std::string comment = {};       // the archive's comment, after that record
};

std::string build_zip(const std::vector<ZipMember>& members, ZipLayout layout = {});

}  // namespace tavrel::testing
