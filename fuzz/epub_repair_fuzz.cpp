// Arbitrary bytes as an input EPUB: the repair either finds nothing to do,
// fails cleanly, or writes a copy that opens again, holds every member of
// the book that it did not change, and holds the pages it added, each of
// them XML (an SVG page's markup among them).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "input/calibre_repair.h"
#include "input/input_book.h"
#include "platform/files.h"
#include "xml/xml_tree.h"
#include "zip/zip_archive.h"

namespace {

std::filesystem::path scratch(const char* name) {
  return std::filesystem::temp_directory_path() /
         ("tavrel-repair-fuzz-" + std::to_string(getpid()) + name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrel;
  static const std::filesystem::path book_path = scratch(".epub");
  static const std::filesystem::path copy_path = scratch("-copy.epub");
  if (std::FILE* f = std::fopen(book_path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  auto book = input::InputBook::open(book_path);
  if (!book) std::abort();
  auto plan = input::plan_repair(*book);
  if (!plan || !*plan) return 0;
  if ((*plan)->repairs.empty()) std::abort();
  {
    auto out = platform::OutputFile::create_or_truncate(copy_path);
    if (!out) std::abort();
    // A member of the book that cannot be read as stored fails the copy.
    if (!input::write_repair(**plan, *book->zip_archive(), *out)) return 0;
    if (!out->close()) std::abort();
  }
  auto file = platform::InputFile::open(copy_path);
  if (!file) std::abort();
  auto copy = zip::ZipArchive::open(std::make_shared<const platform::InputFile>(std::move(*file)));
  if (!copy) std::abort();
  const zip::ZipArchive& original = *book->zip_archive();
  const std::size_t count = original.names().size();
  if ((*copy)->names().size() != count + (*plan)->added.size()) std::abort();
  for (std::size_t i = 0; i < count; ++i) {
    if ((*plan)->package && (*plan)->package->first == i) continue;
    auto before = original.read(i);
    auto after = (*copy)->read(i);
    if (before.has_value() != after.has_value()) std::abort();
    if (before && *before != *after) std::abort();
  }
  // Each page added is there, and is XML that Calibre can read.
  for (std::size_t k = 0; k < (*plan)->added.size(); ++k) {
    auto page = (*copy)->read(count + k);
    if (!page || *page != (*plan)->added[k].second) std::abort();
    if (!xml::XmlDocument::parse(*page, xml::Strictness::kWellFormed)) std::abort();
  }
  return 0;
}
