// An old output written over in place, where no rename can put a new file in
// its stead (a file bound into a container, one in a folder closed to us,
// another user's). The new output is finished first in a file of its own
// (beside the old one, or as a ScratchOutput in the temporary directory when
// there is no room there), and the room it needs in the old file reserved,
// so that a failed document, a full disk (ENOSPC) or the file size limit
// (EFBIG) leaves the old content untouched; an interruption waits while it
// is overwritten. What can still damage it then: a failure of the device
// itself (EIO), SIGKILL and a power cut, and on a file system that writes
// every change anew (btrfs, ZFS), a disk that fills in that moment.
//
//   auto scratch = ScratchOutput::create();
//   ... write the output into scratch->file() and close it ...
//   auto old = platform::OutputFile::open_existing(path);
//   Status written = copy_over(*old, scratch->path());
#pragma once

#include <memory>

#include "base/error.h"
#include "platform/files.h"

namespace tavrel::output {

// A new output while it is made away from its place: a file in a folder of
// the temporary directory open to this user alone, so that nobody else reads
// the book on its way; both go when it does, or with an interruption.
class ScratchOutput {
 public:
  // Fails with "failed to create a scratch copy of the output in {folder}"
  // over the system's error.
  [[nodiscard]] static Result<ScratchOutput> create();
  ScratchOutput(ScratchOutput&&) = default;
  ScratchOutput& operator=(ScratchOutput&&) = delete;
  ~ScratchOutput();

  const platform::Path& path() const { return file_->path; }
  platform::OutputFile& file() { return file_->file; }

 private:
  ScratchOutput(platform::UniqueFolder folder, platform::UniqueFile file);
  std::unique_ptr<platform::UniqueFolder> folder_;
  std::unique_ptr<platform::UniqueFile> file_;
};

// Writes the content of the finished file at `finished` over that of `old`,
// from its first byte, cutting what lies beyond, and closes `old`. Fails
// with the system's error: for the reservation, before anything is changed,
// or for a read or write of the copy.
[[nodiscard]] Status copy_over(platform::OutputFile& old, const platform::Path& finished);

}  // namespace tavrel::output
