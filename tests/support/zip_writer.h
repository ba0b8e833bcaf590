// A ZIP writer for tests: members are laid out byte by byte, so a test can
// give an entry any flag, method, CRC-32, size or extra field, and the
// archive any end records, valid or not.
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
  // The bytes stored as the member's data in place of `content` (compressed
  // when `method` is 8).
  std::optional<std::string> data = std::nullopt;
  // A compressed size written into the central directory in place of the
  // true one.
  std::optional<std::uint64_t> claimed_compressed_size = std::nullopt;
  // Both sizes and the offset in a ZIP64 extra field, however small they are.
  bool zip64_fields = false;
  // Extra fields after the central entry's own (ZIP64) one, and in the local
  // header: raw bytes.
  std::string central_extra = {};
  std::string local_extra = {};
};

struct ZipLayout {
  std::uint16_t disk_number = 0;  // of the end-of-central-directory record
  std::string comment = {};       // the archive's comment, after that record
  // A ZIP64 end record and its locator before the end record, with these
  // disk numbers.
  bool zip64_end_record = false;
  std::uint32_t zip64_disk_number = 0;
  std::uint32_t locator_disk_number = 0;
  // In place of the true values of the end record (both of them).
  std::optional<std::uint64_t> entry_count = std::nullopt;
  std::optional<std::uint64_t> directory_size = std::nullopt;
  std::optional<std::uint16_t> comment_length = std::nullopt;
};

std::string build_zip(const std::vector<ZipMember>& members, ZipLayout layout = {});

// One extra field: its id, its length and `data`.
std::string extra_field(std::uint16_t id, const std::string& data);

}  // namespace tavrel::testing
