// Files, as the rest of the program needs them. Every operating-system failure
// becomes an Error whose message is the system's own text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/interrupt.h"

namespace tavrel::platform {

using Path = std::filesystem::path;

// The operating system's text for an error number, e.g.
// "No such file or directory (os error 2)".
Error os_error(int error_number);

// Whether anything (file, directory, ...) is at `path`, links followed. A
// failing query counts as "nothing there".
bool exists(const Path& path);

// Whether the name `path` is taken in its directory, links not followed: a
// dangling link takes it too. A failing query counts as "not taken".
bool name_taken(const Path& path);

// The system's error for a name that is taken ("File exists").
Error name_taken_error();

// Whether both paths lead to one and the same file, links followed (a hard
// link counts as well). False when either cannot be queried.
bool same_file(const Path& a, const Path& b);

enum class FileKind { None, Regular, Directory, Other };

// What is at a path, links followed.
struct FileStatus {
  FileKind kind = FileKind::None;
  // Of an existing file: what its replacement takes over.
  std::uint32_t permissions = 0;  // the bits 0777; on Windows the file attributes
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  // Names the file has (hard links); a replacement would have only one.
  std::uint64_t links = 0;
  std::uint64_t size = 0;  // in bytes, of a regular file
};

// Kind None when nothing is there; fails only when the question cannot be
// answered (a directory on the way cannot be searched, too many links, ...).
[[nodiscard]] Result<FileStatus> file_status(const Path& path);

// Whether this process may write the existing file at `path` and add names
// to its directory. Replacing the file by a rename needs the second; asking
// for the first as well keeps it to files that truncation could write.
bool may_replace(const Path& path);

// Where writing to `path` lands: the end of the chain of symbolic links that
// starts at `path` (`path` itself when it is no link). A relative link target
// counts from the link's directory. The end need not exist.
[[nodiscard]] Result<Path> resolve_links(const Path& path);

// A regular file opened for reading. It may be removed while it is open.
class InputFile {
 public:
  // Refuses anything but a regular file (links followed) without waiting:
  // a FIFO or a device is no book or archive, and opening one may block.
  [[nodiscard]] static Result<InputFile> open(const Path& path);
  // As open, for a file of this program's own that it reads once and then
  // removes (a temporary archive): opened for writing too, so that discard
  // can let its storage go. On Windows the same as open.
  [[nodiscard]] static Result<InputFile> open_to_discard(const Path& path);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // One read at the current position; 0 at the end of the file.
  [[nodiscard]] Result<std::size_t> read_some(std::span<char> buffer);
  // Reads at `offset` until `buffer` is full or the file ends; returns the
  // count. Several threads may read at once; where read_some goes on from
  // afterwards is unspecified (Windows moves the position, POSIX does not).
  [[nodiscard]] Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) const;
  [[nodiscard]] Result<std::uint64_t> size() const;
  // Says that the `length` bytes from `offset` will not be read again: the
  // system frees the storage of the whole pages among them (on a tmpfs, the
  // memory that removing the file would free at its end), so that later
  // reads of those find zeros; the file keeps its size, and the bytes of the
  // partial pages at either end stay as they are. Only a file opened by
  // open_to_discard, and only where the system can (Linux); elsewhere, and
  // on any failure, nothing happens. Several threads may call it at once.
  void discard(std::uint64_t offset, std::uint64_t length) const;
  int native_handle() const { return fd_; }

 private:
  explicit InputFile(int fd) : fd_(fd) {}
  [[nodiscard]] static Result<InputFile> open_as(const Path& path, bool writable);
  int fd_ = -1;
};

// A file opened for writing: truncated when it exists, or created exclusively
// so that an existing file is never touched, or an existing one opened to be
// written over. A created file has the mode 0666 less the umask, as any new
// file.
class OutputFile {
 public:
  [[nodiscard]] static Result<OutputFile> create_or_truncate(const Path& path);
  // Nothing when anything is at `path` already, even a dangling link.
  [[nodiscard]] static Result<std::optional<OutputFile>> create_new(const Path& path);
  // The file that is at `path` (links followed), its content untouched, the
  // writing starting at its first byte; fails when there is none.
  [[nodiscard]] static Result<OutputFile> open_existing(const Path& path);
  // The program's standard output, as a file of its own to write and close
  // (the stream itself stays open), bytes unchanged on every system.
  [[nodiscard]] static Result<OutputFile> standard_output();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Writes all of `bytes`, continuing after partial writes.
  [[nodiscard]] Status write_all(std::string_view bytes);
  // Whether a write failed because a pipe's reader has gone (`tavrel -o - |
  // head` once head has read its lines).
  bool reader_gone() const { return reader_gone_; }
  // Gives the file the permissions, owner and group of `status`: what a file
  // keeps when it is truncated. False when the system does not let this
  // process give it that owner or group.
  [[nodiscard]] Result<bool> take_attributes_of(const FileStatus& status);
  // Makes sure that `size` bytes of a regular file can be written without
  // running out of room: the storage beyond its end is allocated, which fails
  // on a full disk and past the file size limit (ulimit -f) as a write
  // would. A failure leaves the file's length and content as they were.
  [[nodiscard]] Status reserve(std::uint64_t size);
  // Gives the file the length `size`, cutting what lies beyond.
  [[nodiscard]] Status set_size(std::uint64_t size);
  // Returns once the data written has reached the storage device.
  [[nodiscard]] Status sync();
  // Has the system start writing `length` bytes from `offset` to the
  // storage device without waiting for them, so that a later sync() finds
  // little left to do. Nothing where the system has no such call (Windows) or
  // the file is no regular file; it never fails.
  void start_writeback(std::uint64_t offset, std::uint64_t length);
  [[nodiscard]] Status close();

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  bool reader_gone_ = false;
};

// A new file named `prefix` plus six random letters or digits in `directory`
// (the current one when empty), created exclusively like
// OutputFile::create_new. An interruption removes it until its guard is
// dropped or forgotten; the guard is taken before the file exists, so that no
// moment of the file's life is unguarded.
struct UniqueFile {
  Path path;
  OutputFile file;
  std::unique_ptr<RemoveOnInterrupt> removed_on_interrupt;
};
[[nodiscard]] Result<UniqueFile> create_unique_file(const Path& directory, std::string_view prefix);

[[nodiscard]] Status remove_file(const Path& path);

// Creates the folder `path`, readable and writable by this user alone (mode
// 0700 on POSIX; on Windows it inherits the rules of its parent, the user's
// own temporary directory); false, with nothing created, when the name is
// taken.
[[nodiscard]] Result<bool> create_private_folder(const Path& path);

// A new private folder named `prefix` plus six random letters or digits in
// `parent`, created exclusively. An interruption removes it (once the files
// registered inside are gone) until its guard is dropped; as for
// create_unique_file, the guard is taken before the folder exists.
struct UniqueFolder {
  Path path;
  std::unique_ptr<RemoveOnInterrupt> removed_on_interrupt;
};
[[nodiscard]] Result<UniqueFolder> create_unique_folder(const Path& parent,
                                                        std::string_view prefix);

// The device that the final component of `path` names, whatever its folder
// and its extension ("CON", "NUL", "COM1", ... on Windows, in capitals):
// writing there writes into the device. Never one on POSIX.
std::optional<std::string> reserved_device_name(const Path& path);

// Removes the empty folder at `path`.
[[nodiscard]] Status remove_folder(const Path& path);

// Renames `from` to `to` in one step, replacing a file at `to`. False, with
// nothing changed, when the file at `to` is a mount point of its own (as a
// file bound into a container is), which no rename can replace; on Windows,
// when `from` cannot have the owner and the access rules of the file at `to`
// (these are taken over there, not by OutputFile::take_attributes_of).
[[nodiscard]] Result<bool> replace_file(const Path& from, const Path& to);

// Moves the file `from` to the name `to` only while that name is free (a
// dangling link takes it); false when it is taken, with `from` left as it
// was. Done in one step where the file system can; elsewhere by a second
// link and, where there are no links either, by an exclusive create and copy
// (Windows: always in one step).
[[nodiscard]] Result<bool> move_to_free_name(const Path& from, const Path& to);

// Gives the file at `from` the new name `to` as well: a link where the
// system makes one (a symbolic link on POSIX, a hard link on Windows), else
// a copy. Fails when `to` is taken.
[[nodiscard]] Status link_or_copy(const Path& from, const Path& to);

// The whole content of a file.
[[nodiscard]] Result<std::string> read_whole_file(const Path& path);

}  // namespace tavrel::platform
