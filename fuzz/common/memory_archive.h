// An in-memory ArchiveReader for the fuzz targets: a few fixed members that
// the book rules may ask for.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/archive_reader.h"
#include "pipeline/htmlz_files.h"

namespace tavrel::fuzz {

class MemoryArchive : public pipeline::ArchiveReader {
 public:
  explicit MemoryArchive(std::vector<std::pair<std::string, std::string>> members)
      : members_(std::move(members)) {
    for (const auto& [name, content] : members_) names_.push_back(name);
  }

  const std::vector<std::string>& names() const override { return names_; }
  Result<std::string> read(std::size_t index) override { return members_.at(index).second; }

 private:
  std::vector<std::pair<std::string, std::string>> members_;
  std::vector<std::string> names_;
};

// The members that the seed inputs name: images of each kind, a cover, and a
// directory entry.
inline std::unique_ptr<pipeline::ArchiveReader> book_archive() {
  return std::make_unique<MemoryArchive>(std::vector<std::pair<std::string, std::string>>{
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
