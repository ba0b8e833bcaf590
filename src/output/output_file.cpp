#include "output/output_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/path_quote.h"
#include "output/written_over.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/path_text.h"

namespace tavrel::output {
namespace {

using platform::Path;

// How much of the output's name the temporary name repeats: with ".",
// ".tavrel-" and six symbols it stays within the usual limit of 255 bytes.
constexpr std::size_t kNameInTemporaryName = 200;

Failure open_failed(const Path& path, Error cause) {
  return fail(std::move(cause),
              fmt::format("failed to open output file {} for writing", quoted(path)));
}

// The name is taken: "already exists" when something is there with links
// followed; a dangling link is the system's "File exists" instead.
Failure name_taken(const Path& path) {
  if (platform::exists(path)) return refuse_existing_output(path);
  return open_failed(path, platform::name_taken_error());
}

Failure overwrite_failed(const Path& path, Error cause) {
  return fail(std::move(cause),
              fmt::format("failed to write over the output file {}", quoted(path)));
}

Failure move_failed(const Path& path, Error cause) {
  return fail(std::move(cause),
              fmt::format("failed to move the finished output into place at {}", quoted(path)));
}

// The output while it is written: a new file beside its final name, hidden as
// ".NAME.tavrel-XXXXXX". It either takes the final name in one step or is
// removed, so no run leaves a partial output behind; this object is the one
// place where that file is created and dropped.
class TemporaryOutput {
 public:
  static Result<TemporaryOutput> create(const Path& final_path) {
    const std::string name = platform::path_to_bytes(final_path.filename());
    std::size_t keep = std::min(name.size(), kNameInTemporaryName);
    // Cut at the start of a UTF-8 sequence, never inside one.
    while (keep > 0 && keep < name.size() && (name[keep] & 0xC0) == 0x80) --keep;
    std::string prefix = ".";
    prefix.append(name, 0, keep).append(".tavrel-");
    auto created = platform::create_unique_file(final_path.parent_path(), prefix);
    if (!created) return fail(std::move(created.error()));
    return TemporaryOutput(std::move(*created));
  }
  TemporaryOutput(TemporaryOutput&& other) noexcept
      : path_(std::exchange(other.path_, Path())),
        file_(std::move(other.file_)),
        interrupt_guard_(std::move(other.interrupt_guard_)) {}
  TemporaryOutput& operator=(TemporaryOutput&&) = delete;
  ~TemporaryOutput() {
    if (path_.empty()) return;
    (void)file_.close();
    (void)platform::remove_file(path_);
  }

  const Path& path() const { return path_; }
  platform::OutputFile& file() { return file_; }

  // The whole output, on the storage device and closed: ready to be moved.
  Status write(const DocumentWriter& document) {
    if (auto written = write_document(file_, document); !written) return written;
    if (auto synced = file_.sync(); !synced) return synced;
    return file_.close();
  }

  // It has taken its final name; nothing is left to remove.
  void moved_into_place() {
    path_.clear();
    interrupt_guard_.reset();
  }

 private:
  // An interruption while the file is unfinished removes it too.
  explicit TemporaryOutput(platform::UniqueFile created)
      : path_(std::move(created.path)),
        file_(std::move(created.file)),
        interrupt_guard_(std::move(created.removed_on_interrupt)) {}
  Path path_;
  platform::OutputFile file_;
  std::unique_ptr<platform::RemoveOnInterrupt> interrupt_guard_;
};

// A device or a pipe, which a rename would not write to but replace, is
// written into as the document is produced: it has no old content to keep.
// (So is a name that cannot be a file, such as "dir/": its open fails.)
Status write_into(const Path& path, bool force, const DocumentWriter& document) {
  auto opened = [&]() -> Result<std::optional<platform::OutputFile>> {
    if (!force) return platform::OutputFile::create_new(path);
    auto file = platform::OutputFile::create_or_truncate(path);
    if (!file) return fail(std::move(file.error()));
    return std::optional<platform::OutputFile>(std::move(*file));
  }();
  if (!opened) return open_failed(path, std::move(opened.error()));
  if (!*opened) return name_taken(path);
  platform::OutputFile& file = **opened;
  Status written = write_document(file, document);
  Status closed = file.close();
  if (!written) return written;
  return closed;
}

// A regular file that no rename can replace is written over, once the new
// output is complete in the temporary directory (see copy_over).
Status overwrite(const Path& path, const DocumentWriter& document) {
  auto old = platform::OutputFile::open_existing(path);
  if (!old) return open_failed(path, std::move(old.error()));
  auto scratch = ScratchOutput::create();
  if (!scratch) return fail(std::move(scratch.error()));
  if (Status written = write_document(scratch->file(), document); !written) return written;
  if (Status closed = scratch->file().close(); !closed) return closed;
  if (Status copied = copy_over(*old, scratch->path()); !copied)
    return overwrite_failed(path, std::move(copied.error()));
  return {};
}

bool has_file_name(const Path& path) {
  const Path name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

// Without --force: the finished file takes the name only while it is free.
Status create_output(const Path& path, const DocumentWriter& document) {
  if (platform::exists(path)) return refuse_existing_output(path);
  if (platform::name_taken(path)) return name_taken(path);
  // A name such as "dir/" cannot be a file; the system says why.
  if (!has_file_name(path)) return write_into(path, false, document);
  auto temporary = TemporaryOutput::create(path);
  if (!temporary) return open_failed(path, std::move(temporary.error()));
  if (auto written = temporary->write(document); !written) return written;
  auto moved = platform::move_to_free_name(temporary->path(), path);
  if (!moved) return move_failed(path, std::move(moved.error()));
  // Someone else's file appeared meanwhile; it stays as it is.
  if (!*moved) return name_taken(path);
  temporary->moved_into_place();
  return {};
}

// The finished file takes the place of `target` (the end of the links at
// `path`) in one step. False, with nothing written, when the replacement
// could not be the old file's like: it cannot have the old owner. Where no
// rename can replace the old file (it is mounted on its own), the finished
// file is copied over it.
Result<bool> replace_by_rename(const Path& path, const Path& target,
                               const platform::FileStatus& status, const DocumentWriter& document) {
  auto temporary = TemporaryOutput::create(target);
  if (!temporary) return open_failed(path, std::move(temporary.error()));
  if (status.kind == platform::FileKind::Regular) {
    // Truncating would have kept the old file's permissions and owner.
    auto taken = temporary->file().take_attributes_of(status);
    if (!taken) return open_failed(path, std::move(taken.error()));
    if (!*taken) return false;
  }
  if (auto written = temporary->write(document); !written) return fail(std::move(written.error()));
  auto replaced = platform::replace_file(temporary->path(), target);
  if (!replaced) return move_failed(path, std::move(replaced.error()));
  if (*replaced) {
    temporary->moved_into_place();
    return true;
  }
  auto old = platform::OutputFile::open_existing(path);
  if (!old) return open_failed(path, std::move(old.error()));
  if (Status copied = copy_over(*old, temporary->path()); !copied)
    return overwrite_failed(path, std::move(copied.error()));
  return true;
}

// With --force: the finished file replaces the old one in one step. A link at
// the path stays and leads to the new file; the other names of a file with
// several (hard links) keep the old content.
Status replace_output(const Path& path, const DocumentWriter& document) {
  auto status = platform::file_status(path);
  if (!status) return open_failed(path, std::move(status.error()));
  // A directory fails to open with the system's error; a device or a pipe
  // (also behind a link such as /dev/stdout) is written into, never replaced.
  if (status->kind != platform::FileKind::None && status->kind != platform::FileKind::Regular)
    return write_into(path, true, document);
  auto target = platform::resolve_links(path);
  if (!target) return open_failed(path, std::move(target.error()));
  if (!has_file_name(*target)) return write_into(path, true, document);
  // A file that a replacement could not match (one closed to writing or in a
  // directory closed to us, another user's, one mounted on its own) is
  // written over in place, -f changing only its content as truncation
  // would; so is a file whose links do not name it (as those of /proc do
  // not).
  if (status->kind == platform::FileKind::Regular &&
      (!platform::same_file(*target, path) || !platform::may_replace(*target)))
    return overwrite(path, document);
  auto replaced = replace_by_rename(path, *target, *status, document);
  if (!replaced) return fail(std::move(replaced.error()));
  if (!*replaced) return overwrite(path, document);
  return {};
}

}  // namespace

Failure refuse_existing_output(const std::filesystem::path& path) {
  return fail(fmt::format("output file {} already exists; use tavrel -f if you want to overwrite",
                          quoted(path)));
}

Status write_output(const Path& path, bool force, const DocumentWriter& document) {
  return force ? replace_output(path, document) : create_output(path, document);
}

Status write_standard_output(const DocumentWriter& document) {
  // Written as the document is produced, as into any pipe: it has no old
  // content to keep.
  auto file = platform::OutputFile::standard_output();
  if (!file) return open_failed(Path(kStandardOutputName), std::move(file.error()));
  Status written = write_document(*file, document);
  Status closed = file->close();
  // A reader that has read all it wanted (head) ends the document quietly,
  // as it ends any program that writes into a pipe.
  if (!written && file->reader_gone()) return {};
  if (!written) return written;
  return closed;
}

}  // namespace tavrel::output
