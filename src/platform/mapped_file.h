// A file mapped read-only into memory, for a text too large to hold that a
// reader goes through from its start to its end (the book's index.html, once
// it is inflated into a file of its own). The pages the reader has passed can
// be let go: they leave the process's memory, and a later read of them brings
// them back from the file, so that letting go never changes what is read.
//
//   auto mapped = MappedFile::open_temporary(path);  // the name goes at once
//   if (!mapped) return fail(std::move(mapped.error()));
//   std::string_view text = mapped->bytes();
//   ... read text[0, n) ...
//   mapped->release(0, n);
//
// The mapping takes as much address space as the file is long (which a limit
// on the address space, RLIMIT_AS, counts), but memory only for the pages
// read and not let go.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "platform/files.h"

namespace tavrel::platform {

class MappedFile {
 public:
  // The whole of the regular file at `path`; an empty file maps to an empty
  // text. Errors are the system's.
  [[nodiscard]] static Result<MappedFile> open(const Path& path);
  // As open, for a file that nothing else needs and that is not to outlive
  // the mapping: its name is removed at once on POSIX (so that not even a
  // process that is killed leaves it), and on Windows, where a mapped file
  // cannot be removed, it is opened to be deleted once the mapping goes.
  [[nodiscard]] static Result<MappedFile> open_temporary(const Path& path);

  MappedFile(MappedFile&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        handle_(std::exchange(other.handle_, nullptr)) {}
  MappedFile& operator=(MappedFile&& other) noexcept {
    if (this != &other) {
      unmap();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() { unmap(); }

  std::string_view bytes() const { return {data_, size_}; }

  // Lets the pages that lie wholly before `to` leave the process's memory,
  // from the one that holds `from` on (a reader that goes on says where it
  // last stopped); the bytes stay as they are. An offset past the end counts
  // as the end. On Windows the pages leave the working set.
  void release(std::size_t from, std::size_t to) const;

 private:
  MappedFile(const char* data, std::size_t size, void* handle)
      : data_(data), size_(size), handle_(handle) {}
  // Windows: the view of the open file `handle`, which it takes over.
  [[nodiscard]] static Result<MappedFile> map(void* handle);
  void unmap();

  const char* data_ = nullptr;
  std::size_t size_ = 0;
  void* handle_ = nullptr;  // Windows: the file, open until the view goes
};

}  // namespace tavrel::platform
