// A ZIP archive written as a stream into a new file: members copied through
// from another archive as it stores them (compressed data, CRC and sizes
// unchanged), under their own names or new ones, and members added whole.
// The repaired copy of an input EPUB is written with it, so that the book is
// never held in memory. ZIP64 records are written where sizes, offsets or the
// count need them.
//
//   ArchiveWriter writer(file);
//   writer.copy(book, 0);                          // "mimetype", first and as it was
//   writer.copy(book, 7, "OEBPS/第一章.xhtml");     // renamed, flagged as UTF-8
//   writer.add("OEBPS/tavrel-page-1.xhtml", page);
//   if (Status done = writer.finish(); !done) ...
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/files.h"
#include "zip/zip_archive.h"

namespace tavrel::zip {

class ArchiveWriter {
 public:
  // Writes into `file`, from its current end; keeps a reference to it.
  explicit ArchiveWriter(platform::OutputFile& file);
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // The member `index` of `source` as it is stored there: under `name`
  // (UTF-8, flagged as such when it is not ASCII), or under the name and
  // flags it has there. Fails with the source's error or the file's.
  [[nodiscard]] Status copy(const ZipArchive& source, std::size_t index,
                            std::optional<std::string_view> name = std::nullopt);
  // A new member `name` (UTF-8) holding `content`, stored uncompressed.
  [[nodiscard]] Status add(std::string_view name, std::string_view content);
  // A member holding `content` in place of the member `index` of `source`:
  // under the name and with the flags it has there (a name need not be one
  // that this writer could write as UTF-8), its time kept, stored
  // uncompressed.
  [[nodiscard]] Status replace(const ZipArchive& source, std::size_t index,
                               std::string_view content);
  // The central directory and the end records, then everything written out.
  // Nothing may be added afterwards.
  [[nodiscard]] Status finish();

 private:
  struct Entry {
    std::string name;  // as stored
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t dos_time = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
  };
  // `e`, its name, flags, method and time set, holding `content` stored.
  [[nodiscard]] Status add_stored(Entry e, std::string_view content);
  [[nodiscard]] Status write_local_header(const Entry& entry);
  [[nodiscard]] Status write(std::string_view bytes);
  [[nodiscard]] Status flush();

  platform::OutputFile& file_;
  std::string buffer_;
  std::uint64_t offset_ = 0;  // of the next byte written
  std::vector<Entry> entries_;
};

}  // namespace tavrel::zip
