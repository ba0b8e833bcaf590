#include "library/book_search.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "base/ascii.h"
#include "base/path_quote.h"
#include "library/index_page.h"
#include "output/document_start.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path_text.h"

namespace tavrel::library {
namespace {

// The input formats of Calibre 6, less those named above and AZW4 (Print
// Replica, a PDF inside a MOBI, which tavrel refuses too).
constexpr std::array<std::string_view, 35> kBookExtensions = {
    "azw",  "azw3", "cb7",  "cbc",   "cbr", "cbz", "chm",  "djv",   "djvu",
    "docm", "docx", "epub", "fb2",   "fbz", "htm", "html", "htmlz", "kepub",
    "lit",  "lrf",  "mobi", "odt",   "pdb", "pml", "pmlz", "pobi",  "prc",
    "rb",   "rtf",  "shtm", "shtml", "snb", "tcr", "txtz", "xhtml",
};

constexpr std::array<std::string_view, 5> kHtmlExtensions = {"htm", "html", "shtm", "shtml",
                                                             "xhtml"};

std::string extension_of(const std::filesystem::path& name) {
  const std::string text = platform::path_to_bytes(name.filename());
  const std::size_t dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return ascii_lower(std::string_view(text).substr(dot + 1));
}

// An output or an index page of this program, which a search must not take
// for a book: they begin with their own signatures.
bool written_by_tavrel(const std::filesystem::path& path) {
  auto file = platform::InputFile::open(path);
  if (!file) return false;
  // Room for the longest <html> start tag that an output may have.
  std::array<char, 1024> start{};
  auto read = file->read_at(0, start);
  if (!read) return false;
  const std::string_view text(start.data(), *read);
  return output::is_output_start(text) || is_index_page(text);
}

Status search(const std::filesystem::path& folder, const std::filesystem::path& below,
              std::vector<FoundBook>& found) {
  auto entries = platform::list_folder(folder);
  if (!entries) {
    return fail(std::move(entries.error()),
                fmt::format("failed to read the folder {}", quoted(folder)));
  }
  // Byte order, as `ls` in the C locale: the same order on every run.
  std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) {
    return platform::path_to_bytes(a.name) < platform::path_to_bytes(b.name);
  });
  for (const platform::FolderEntry& entry : *entries) {
    if (entry.hidden || entry.kind != platform::FileKind::Directory) continue;
    if (auto searched = search(folder / entry.name, below / entry.name, found); !searched)
      return searched;
  }
  for (const platform::FolderEntry& entry : *entries) {
    if (entry.hidden || entry.kind != platform::FileKind::Regular || !is_book_name(entry.name))
      continue;
    const std::filesystem::path book = folder / entry.name;
    const std::string extension = extension_of(entry.name);
    const bool html = std::find(kHtmlExtensions.begin(), kHtmlExtensions.end(), extension) !=
                      kHtmlExtensions.end();
    if (html && written_by_tavrel(book)) continue;
    found.push_back({book, below});
  }
  return {};
}

}  // namespace

bool is_book_name(const std::filesystem::path& name) {
  const std::string extension = extension_of(name);
  return std::find(kBookExtensions.begin(), kBookExtensions.end(), extension) !=
         kBookExtensions.end();
}

Result<std::vector<FoundBook>> find_books(const std::vector<std::filesystem::path>& given) {
  std::vector<FoundBook> found;
  for (const std::filesystem::path& path : given) {
    auto status = platform::file_status(path);
    if (!status || status->kind != platform::FileKind::Directory) {
      found.push_back({path, {}});
      continue;
    }
    if (auto searched = search(path, {}, found); !searched)
      return fail(std::move(searched.error()));
  }
  return found;
}

}  // namespace tavrel::library
