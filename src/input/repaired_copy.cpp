/*
 * Joins a repair plan to a new file on disk: the name is checked first, then the plan is made, and
 * only an existing plan leads to a file being created. The result has two layers, so that an
 * error, a book left as it is and a list of repairs stay apart for the caller.
 */
#include "input/repaired_copy.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/path_quote.h"
#include "input/calibre_repair.h"
#include "platform/files.h"
#include "platform/path_text.h"

namespace tavrel::input {
namespace {

bool is_epub_name(const std::filesystem::path& path) {
  const std::string extension = ascii_lower(platform::path_to_bytes(path.extension()));
  return extension == ".epub" || extension == ".kepub";
}

}  // namespace

Result<std::optional<std::vector<std::string>>> write_repaired_copy(
    const std::filesystem::path& ebook_path, InputBook& book,
    const std::filesystem::path& copy_path) {
  using Repairs = std::optional<std::vector<std::string>>;
  if (!is_epub_name(ebook_path)) return Repairs();
  auto plan = plan_repair(book);
  if (!plan) return fail(std::move(plan.error()));
  if (!*plan) return Repairs();
  const auto failed = [&](Error cause) {
    return fail(std::move(cause), fmt::format("failed to write the repaired copy of the book at {}",
                                              quoted(copy_path)));
  };
  auto created = platform::OutputFile::create_new(copy_path);
  if (!created) return failed(std::move(created.error()));
  // An empty optional inside a successful result means the name is taken, which is an error here
  // too.
  if (!*created) return failed(platform::name_taken_error());
  platform::OutputFile& out = **created;
  if (Status written = write_repair(**plan, *book.zip_archive(), out); !written)
    return failed(std::move(written.error()));
  // Closed explicitly so that an error that shows only on closing is still reported.
  if (Status closed = out.close(); !closed) return failed(std::move(closed.error()));
  return Repairs(std::move((*plan)->repairs));
}

}  // namespace tavrel::input
