// The book's index.html as both passes of its rewrite read it: held in memory
// when it is small, else inflated into a file of its own and mapped, so that
// a document of any size costs memory only for the part of it being read.
// load_required_members makes it; the driver hands text() to the passes, with
// release() as what they call when they move on (for a mapped one).
//
//   const std::string_view html = members.index_html.text();
//   if (members.index_html.mapped()) ... members.index_html.release(last, offset) ...
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/mapped_file.h"

namespace tavrel::archive {

class IndexHtml {
 public:
  IndexHtml() = default;
  explicit IndexHtml(std::string held) : held_(std::move(held)) {}
  explicit IndexHtml(platform::MappedFile mapped) : mapped_(std::move(mapped)) {}

  std::string_view text() const { return mapped_ ? mapped_->bytes() : std::string_view(held_); }
  bool mapped() const { return mapped_.has_value(); }
  // The pages of the mapped file before `to`, from the one that holds `from`
  // on, leave memory (see MappedFile::release); their bytes stay readable.
  // Nothing for a text held in memory.
  void release(std::size_t from, std::size_t to) const {
    if (mapped_) mapped_->release(from, to);
  }

 private:
  std::string held_;
  std::optional<platform::MappedFile> mapped_;
};

}  // namespace tavrel::archive
