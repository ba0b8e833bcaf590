/*
 * Gives the conversion one lazily opened view of the input. Opening takes only the file handle and
 * its size; the first question about members reads the ZIP directory, and later ones reuse that
 * result, even when it was a failure. Lookups turn a missing or unreadable member into nothing, so
 * among them only the size limit becomes an error.
 */
#include "input/input_book.h"

#include <fmt/format.h>

#include <utility>

namespace tavrel::input {

Status check_member_claim(std::string_view name, std::uint64_t claim, std::size_t limit) {
  // A claim equal to the limit passes. The shift rounds down to whole MiB: 16777216 prints as 16,
  // and a limit below 1 MiB would print as 0.
  if (claim > limit) {
    return fail(fmt::format("{} in the input book is larger than {} MiB ({} bytes)", name,
                            limit >> 20, claim));
  }
  return {};
}

Result<InputBook> InputBook::open(const std::filesystem::path& path) {
  auto file = platform::InputFile::open(path);
  if (!file)
    return fail(std::move(file.error()),
                "failed to open input file; are the path and permissions correct?");
  auto size = file->size();
  if (!size) return fail(std::move(size.error()), "failed to get metadata for input file");
  InputBook book;
  book.file_ = std::make_shared<const platform::InputFile>(std::move(*file));
  book.size_ = *size;
  book.opened_ = false;  // as an archive, when first asked
  return book;
}

InputBook::InputBook(std::unique_ptr<zip::ArchiveReader> archive) {
  // Marked as opened even without an archive, since there is no file here for open_members to
  // read.
  opened_ = true;
  if (archive) members_.emplace(std::move(archive));
}

void InputBook::open_members() {
  if (opened_) return;
  // Set before the attempt, so that a file that is no ZIP is tried once and not again at each
  // lookup.
  opened_ = true;
  // Whatever fails here (no ZIP, a broken directory) leaves the book
  // without members: Calibre says what is wrong with it.
  auto archive = zip::ZipArchive::open(file_);
  if (!archive) return;
  // Taken before the move: the reader stays at the same address when its owning pointer passes to
  // members_.
  zip_ = archive->get();
  members_.emplace(std::move(*archive));
}

const zip::ZipArchive* InputBook::zip_archive() {
  open_members();
  return zip_;
}

const std::vector<std::string>& InputBook::names() {
  // Static because a reference is returned, which must outlive the call.
  static const std::vector<std::string> kNone;
  open_members();
  return members_ ? members_->names() : kNone;
}

bool InputBook::contains(std::string_view name) {
  open_members();
  return members_ && members_->contains(name);
}

std::optional<std::string> InputBook::read(std::string_view name) {
  open_members();
  if (!members_) return std::nullopt;
  auto content = members_->read_file_if_present(name);
  if (!content) return std::nullopt;
  return std::move(*content);
}

std::optional<std::string> InputBook::read_start(std::string_view name, std::size_t limit) {
  open_members();
  if (!members_) return std::nullopt;
  const auto index = members_->index_of(name);
  if (!index) return std::nullopt;
  auto start = members_->read_start_at_index(*index, limit);
  if (!start) return std::nullopt;
  return std::move(*start);
}

Result<std::optional<std::string>> InputBook::read_at_most(std::string_view name,
                                                           std::size_t limit) {
  open_members();
  if (!members_) return std::optional<std::string>();
  const auto index = members_->index_of(name);
  if (!index) return std::optional<std::string>();
  if (Status within = check_member_claim(name, members_->claimed_size(*index), limit); !within)
    return fail(std::move(within.error()));
  return read(name);
}

}  // namespace tavrel::input
