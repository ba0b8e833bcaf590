// The central directory of a ZIP archive, read once when the archive is
// opened: every member's name and where and how its data is stored. Reached
// through the end-of-central-directory record, the ZIP64 one where there is
// one; an archive on several disks is refused. The checks are libzip's when
// it opens an archive without a full consistency check (the local headers
// are read when a member is), with the end record found as below.
//
//   auto directory = zip::read_central_directory(file, size);
//   directory->names[i], directory->members[i].compressed_size, ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/files.h"

namespace tavrel::zip {

// One entry of the central directory, the ZIP64 extra field applied.
struct MemberEntry {
  std::uint16_t flags = 0;     // general-purpose bits
  std::uint16_t method = 0;    // 0 stored, 8 DEFLATE, ...
  std::uint32_t dos_time = 0;  // the modification time, then the date, as stored
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;  // uncompressed, as claimed
  std::uint64_t local_header = 0;
  // The local header's length if it repeats this entry's name and extra
  // field, as it mostly does: what a read takes at first.
  std::uint32_t expected_header_size = 0;
};

struct CentralDirectory {
  std::vector<std::string> names;  // UTF-8, in directory order
  std::vector<MemberEntry> members;
  std::vector<std::string> raw_names;  // the bytes of each entry's name, as stored
};

// Reads the central directory of `file`, an archive of `file_size` bytes.
// The end record is the one whose comment reaches the end of the file (a
// comment may hold the bytes of a signature, even of a whole record); only
// when none does is the last one taken (data appended after the archive).
// Errors are the reader's words (zip_errors.h) or the system's.
[[nodiscard]] Result<CentralDirectory> read_central_directory(const platform::InputFile& file,
                                                              std::uint64_t file_size);

}  // namespace tavrel::zip
