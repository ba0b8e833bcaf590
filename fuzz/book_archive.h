// The archive that the fuzz targets hand to the book rules: the in-memory
// ArchiveReader of the unit tests with a few fixed members the rules may ask
// for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/memory_archive.h"
#include "zip/archive_reader.h"

namespace tavrel::fuzz {

// The members that the seed inputs name: images of each kind, a cover, and a
// directory entry.
inline std::unique_ptr<zip::ArchiveReader> book_archive() {
  return std::make_unique<testing::MemoryArchive>(std::vector<testing::MemoryMember>{
      {"index.html", "<html><body></body></html>"},
      {"style.css", "p { margin: 0 }"},
      {"images/a.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"images/b.jpg", "\xff\xd8\xff\xe0"},
      {"cover.jpeg", "\xff\xd8\xff\xdb cover"},
      {"images/c.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"images/", ""},
      {"", "empty name"},
  });
}

}  // namespace tavrel::fuzz
