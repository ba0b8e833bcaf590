/*
 * Decides in steps of rising cost whether a book needs a repaired copy, and writes it. The
 * extension is tested first, then the archive is opened for needs_repair, and only then is the
 * whole file loaded for repair. Trouble up to that point counts as "no repair"; from repair onward
 * it is an error. The output file is created last, so the earlier exits leave nothing on disk.
 */
#include "epub/repaired_copy.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/path_quote.h"
#include "epub/calibre_repair.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "zip/archive_reader.h"

namespace tavrel::epub {
namespace {

// Only the part from the last dot counts, in any case: "Book.EPUB" and "book.kepub.epub" both
// pass.
bool is_epub_name(const std::filesystem::path& path) {
  const std::string extension = ascii_lower(platform::path_to_bytes(path.extension()));
  return extension == ".epub" || extension == ".kepub";
}

}  // namespace

Result<std::optional<std::vector<std::string>>> write_repaired_copy(
    const std::filesystem::path& ebook_path, const std::filesystem::path& copy_path) {
  using Repairs = std::optional<std::vector<std::string>>;
  if (!is_epub_name(ebook_path)) return Repairs();
  {
    // The inner block closes the archive before the same file is read whole below.
    auto file = platform::InputFile::open(ebook_path);
    if (!file) return Repairs();
    auto archive = zip::open_zip_archive(std::move(*file));
    if (!archive || !needs_repair(**archive)) return Repairs();
  }
  auto bytes = platform::read_whole_file(ebook_path);
  if (!bytes) return Repairs();
  // A book repaired in part would lose what the repair passed over.
  auto repaired = repair(std::move(*bytes));
  if (!repaired) return fail(std::move(repaired.error()), "failed to repair the book for Calibre");
  if (!*repaired) return Repairs();
  const auto failed = [&](Error cause) {
    return fail(std::move(cause), fmt::format("failed to write the repaired copy of the book at {}",
                                              quoted(copy_path)));
  };
  auto created = platform::OutputFile::create_new(copy_path);
  if (!created) return failed(std::move(created.error()));
  // An empty result without an error means that the name exists already; that file is left alone.
  if (!*created) return failed(platform::name_taken_error());
  platform::OutputFile& out = **created;
  if (Status written = out.write_all((*repaired)->bytes); !written)
    return failed(std::move(written.error()));
  // Some write errors surface only on closing, so success is reported only after it.
  if (Status closed = out.close(); !closed) return failed(std::move(closed.error()));
  return Repairs(std::move((*repaired)->repairs));
}

}  // namespace tavrel::epub
