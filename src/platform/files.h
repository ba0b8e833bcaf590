// Files, as the rest of the program needs them. Every operating-system failure
// becomes an Error whose message is the system's own text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavrel::platform {

using Path = std::filesystem::path;

// The operating system's text for an error number, e.g.
// "No such file or directory (os error 2)".
Error os_error(int error_number);

// Whether anything (file, directory, ...) is at `path`, links followed. A
// failing query counts as "nothing there".
bool exists(const Path& path);

// A regular file opened for reading. It may be removed while it is open.
class InputFile {
 public:
  // Refuses anything but a regular file (links followed) without waiting:
  // a FIFO or a device is no book or archive, and opening one may block.
  [[nodiscard]] static Result<InputFile> open(const Path& path);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // One read at the current position; 0 at the end of the file.
  [[nodiscard]] Result<std::size_t> read_some(std::span<char> buffer);
  // Reads at `offset` until `buffer` is full or the file ends; returns the count.
  [[nodiscard]] Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer);
  [[nodiscard]] Result<std::uint64_t> size();
  int native_handle() const { return fd_; }

 private:
  explicit InputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A file opened for writing: truncated when it exists, or created exclusively
// so that an existing file is never touched.
class OutputFile {
 public:
  [[nodiscard]] static Result<OutputFile> create_or_truncate(const Path& path);
  // Nothing when anything is at `path` already, even a dangling link.
  [[nodiscard]] static Result<std::optional<OutputFile>> create_new(const Path& path);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Writes all of `bytes`, continuing after partial writes.
  [[nodiscard]] Status write_all(std::string_view bytes);
  [[nodiscard]] Status close();

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

[[nodiscard]] Status remove_file(const Path& path);

// The whole content of a file.
[[nodiscard]] Result<std::string> read_whole_file(const Path& path);

}  // namespace tavrel::platform
