#include "input/input_book.h"

#include <utility>

namespace tavrel::input {

InputBook InputBook::of(platform::InputFile file) {
  InputBook book;
  book.file_.emplace(std::move(file));
  return book;
}

InputBook::InputBook(std::unique_ptr<zip::ArchiveReader> archive) {
  if (archive) members_.emplace(std::move(archive));
}

void InputBook::open() {
  if (!file_) return;
  // Whatever fails here (no ZIP, a broken directory) leaves the book
  // without members: it is a second source, never needed.
  auto archive = zip::open_zip_archive(std::move(*file_));
  file_.reset();
  if (archive) members_.emplace(std::move(*archive));
}

bool InputBook::contains(std::string_view name) {
  open();
  return members_ && members_->contains(name);
}

std::optional<std::string> InputBook::read(std::string_view name) {
  open();
  if (!members_) return std::nullopt;
  auto content = members_->read_file_if_present(name);
  if (!content) return std::nullopt;
  return std::move(*content);
}

}  // namespace tavrel::input
