// A ZIP archive written member by member into a file, as an unpacked EPUB
// is packed for Calibre: each member's bytes are held only while it is
// written. No ZIP64: an archive of more than 4 GiB or 65 535 members is
// refused.
//
//   ArchiveWriter writer(file);
//   writer.add("mimetype", "application/epub+zip", ArchiveWriter::Method::Stored);
//   writer.add("OEBPS/content.opf", opf, ArchiveWriter::Method::Deflated);
//   Status done = writer.finish();  // the central directory
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/files.h"

namespace tavrel::zip {

class ArchiveWriter {
 public:
  enum class Method { Stored, Deflated };

  explicit ArchiveWriter(platform::OutputFile& file) : file_(file) {}

  // `name` is UTF-8 ("/" between folders); flagged so where it is not ASCII.
  [[nodiscard]] Status add(std::string_view name, std::string_view content, Method method);
  // Writes the central directory; nothing can be added afterwards.
  [[nodiscard]] Status finish();

 private:
  struct Entry {
    std::string name;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint32_t compressed;
    std::uint32_t size;
    std::uint32_t offset;
  };
  [[nodiscard]] Status write(std::string_view bytes);

  platform::OutputFile& file_;
  std::uint64_t written_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace tavrel::zip
