/*
 * Turns the paths given into one list of books, descending into folders and sorting what it meets
 * by name alone, except for web pages, whose first bytes are read as well. find_books decides what
 * each given path is and hands plain folders to a Searcher, which calls itself for each subfolder
 * and appends to the one Search they share. Books, failures and counts of passed-over files from
 * all given paths thus accumulate together, and a failure is recorded there instead of ending the
 * run.
 */
#include "library/book_search.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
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

// The input formats of Calibre 6, less those named below and AZW4 (Print
// Replica, a PDF inside a MOBI, which tavrel refuses too).
constexpr std::array<std::string_view, 30> kBookExtensions = {
    "azw",  "azw3", "cb7",  "cbc",  "cbr",   "cbz",   "chm", "djv", "djvu", "docm",
    "docx", "epub", "fb2",  "fbz",  "htmlz", "kepub", "lit", "lrf", "mobi", "odt",
    "pdb",  "pml",  "pmlz", "pobi", "prc",   "rb",    "rtf", "snb", "tcr",  "txtz",
};

struct Passed {
  std::string_view extension;
  PassedOver reason;
};
// Extensions are in lower case, as extension_of returns them. Only those with a reason more
// telling than OtherType need a row.
constexpr std::array<Passed, 11> kPassedByExtension = {{
    {"pdf", PassedOver::Refused},
    {"azw4", PassedOver::Refused},
    {"txt", PassedOver::PlainText},
    {"md", PassedOver::Markdown},
    {"markdown", PassedOver::Markdown},
    {"opf", PassedOver::CalibreFile},
    {"htm", PassedOver::WebPage},
    {"html", PassedOver::WebPage},
    {"shtm", PassedOver::WebPage},
    {"shtml", PassedOver::WebPage},
    {"xhtml", PassedOver::WebPage},
}};

constexpr std::string_view kMimetype = "mimetype";
constexpr std::string_view kContainer = "META-INF/container.xml";

// Lower-cased text after the last dot: "Dune.MOBI" gives "mobi". A name with no dot, or only a
// leading one such as ".epub", gives an empty string, which passed_by_name then reports as
// OtherType.
std::string extension_of(const std::filesystem::path& name) {
  const std::string text = platform::path_to_bytes(name.filename());
  const std::size_t dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return ascii_lower(std::string_view(text).substr(dot + 1));
}

// Why a file of this name is no book; nothing when it is one.
std::optional<PassedOver> passed_by_name(const std::filesystem::path& name) {
  const std::string extension = extension_of(name);
  if (std::find(kBookExtensions.begin(), kBookExtensions.end(), extension) != kBookExtensions.end())
    return std::nullopt;
  for (const Passed& passed : kPassedByExtension)
    if (passed.extension == extension) return passed.reason;
  return PassedOver::OtherType;
}

// An output or an index page of this program begins with its own signature.
bool written_by_tavrel(const platform::Folder& folder, const std::filesystem::path& name) {
  // Room for the longest <html> start tag that an output may have.
  std::array<char, 1024> start{};
  auto read = folder.read_start(name, start);
  // A page that can't be read counts as a WebPage, not as a failure of the search.
  if (!read) return false;
  const std::string_view text(start.data(), *read);
  return output::is_output_start(text) || is_index_page(text);
}

FailedFolder folder_failure(const std::filesystem::path& folder, Error cause) {
  return {folder,
          Error(fmt::format("failed to read the folder {}", quoted(folder)), std::move(cause))};
}

bool holds_unpacked_epub(const platform::Folder& folder) {
  return folder.kind_of(std::string(kMimetype)) == platform::FileKind::Regular &&
         folder.kind_of(std::string(kContainer)) == platform::FileKind::Regular;
}

// Keeps only a reference to the Search, which must outlive it.
class Searcher {
 public:
  explicit Searcher(Search& search) : search_(search) {}

  // The books below `folder`, found as `below` below the folder given.
  void search(const platform::Folder& folder, const std::filesystem::path& below) {
    auto entries = folder.entries();
    if (!entries) return failed(folder.path(), std::move(entries.error()));
    // Byte order, as `ls` in the C locale: the same order on every run.
    std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) {
      return platform::path_to_bytes(a.name) < platform::path_to_bytes(b.name);
    });
    // Folders go first, so their books precede the files beside them. Hidden ones are skipped here
    // without a count, because take_file counts them in the second loop.
    for (const platform::FolderEntry& entry : *entries) {
      if (entry.kind != platform::FileKind::Directory || entry.hidden) continue;
      auto inner = folder.open_subfolder(entry.name);
      if (!inner) {
        failed(folder.path() / entry.name, std::move(inner.error()));
        continue;
      }
      // Tested before descending, so that the chapters inside are not counted as web pages. The
      // book gets `below` without its own folder's name, just as a file there would: an unpacked
      // "SF/Dune" has "SF".
      if (holds_unpacked_epub(*inner)) {
        search_.books.push_back({inner->path(), below});
        continue;
      }
      search(*inner, below / entry.name);
    }
    for (const platform::FolderEntry& entry : *entries) take_file(folder, entry, below);
  }

 private:
  void take_file(const platform::Folder& folder, const platform::FolderEntry& entry,
                 const std::filesystem::path& below) {
    using platform::FileKind;
    // Gone since it was listed, unless a link that leads nowhere.
    if (entry.kind == FileKind::None) {
      if (entry.link) pass(PassedOver::NotAFile);
      return;
    }
    // Must come before the Directory test, or hidden folders would go uncounted.
    if (entry.hidden) return pass(PassedOver::Hidden);
    if (entry.kind == FileKind::Directory) return;
    if (entry.kind == FileKind::Other)
      return pass(entry.link ? PassedOver::FolderLink : PassedOver::NotAFile);
    const std::optional<PassedOver> passed = passed_by_name(entry.name);
    if (!passed) {
      search_.books.push_back({folder.path() / entry.name, below});
      return;
    }
    // The name is tested first, so only files with a web page's extension are opened.
    if (*passed == PassedOver::WebPage && written_by_tavrel(folder, entry.name))
      return pass(PassedOver::OwnOutput);
    pass(*passed);
  }

  // The enumerator's value is the index, so kPassedOverReasons must grow with PassedOver.
  void pass(PassedOver reason) { ++search_.passed_over[static_cast<std::size_t>(reason)]; }

  void failed(const std::filesystem::path& folder, Error cause) {
    search_.failed.push_back(folder_failure(folder, std::move(cause)));
  }

  Search& search_;
};

}  // namespace

bool is_book_name(const std::filesystem::path& name) { return !passed_by_name(name); }

std::filesystem::path without_final_separators(const std::filesystem::path& path) {
  // The root must stop the loop: "/" has an empty filename and is its own parent, so without the
  // has_relative_path test it would never end.
  std::filesystem::path shorter = path;
  while (shorter.has_relative_path() && shorter.filename().empty()) shorter = shorter.parent_path();
  return shorter;
}

bool is_unpacked_epub(const std::filesystem::path& path) {
  auto folder = platform::Folder::open(path);
  return folder && holds_unpacked_epub(*folder);
}

Search find_books(const std::vector<std::filesystem::path>& given) {
  Search search;
  Searcher searcher(search);
  for (const std::filesystem::path& path : given) {
    auto status = platform::file_status(path);
    // A path whose status can't be had is kept as a book too, so that its conversion reports the
    // problem.
    if (!status || status->kind != platform::FileKind::Directory) {
      search.books.push_back({path, {}});
      continue;
    }
    auto folder = platform::Folder::open(path);
    if (!folder) {
      search.failed.push_back(folder_failure(path, std::move(folder.error())));
      continue;
    }
    if (holds_unpacked_epub(*folder)) {
      search.books.push_back({without_final_separators(path), {}});
      continue;
    }
    // The lists already hold what earlier paths gave, so only growth tells whether this folder
    // gave anything: with 3 books before and 3 after, and no new failure, it held none.
    const std::size_t before = search.books.size();
    const std::size_t failures_before = search.failed.size();
    searcher.search(*folder, {});
    // A folder whose search failed has said why it gave nothing.
    if (search.books.size() == before && search.failed.size() == failures_before)
      search.failed.push_back({path, Error(fmt::format("no book found in {}", quoted(path)))});
  }
  return search;
}

}  // namespace tavrel::library
