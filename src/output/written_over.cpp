/*
 * Creates a scratch file in a folder of its own, and pours a finished file into an already open
 * old one. The two halves meet only through a path: the copy opens the finished file by name, so a
 * scratch object must still exist when the copy starts. Every step that can fail without harm,
 * opening, measuring and reserving, comes before the first write to the old content.
 */
#include "output/written_over.h"

#include <fmt/format.h>

#include <span>
#include <utility>

#include "base/path_quote.h"
#include "platform/interrupt.h"
#include "platform/temp_dir.h"

namespace tavrel::output {
namespace {

using platform::Path;

constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;

Failure creation_failed(const Path& directory, Error cause) {
  return fail(std::move(cause), fmt::format("failed to create a scratch copy of the output in {}",
                                            quoted(directory)));
}

// `source` over the old content, from its first byte, cut to `size`.
Status copy_contents(platform::InputFile& source, std::uint64_t size, platform::OutputFile& old) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBuffer);
  for (;;) {
    auto n = source.read_some(std::span(buffer.get(), kCopyBuffer));
    if (!n) return fail(std::move(n.error()));
    if (*n == 0) break;
    if (Status written = old.write_all({buffer.get(), *n}); !written) return written;
  }
  // Writing alone leaves the tail of a longer old file: 6 bytes over 10 would keep the last 4, so
  // the cut to 6 drops them.
  if (Status cut = old.set_size(size); !cut) return cut;
  return old.sync();
}

}  // namespace

Result<ScratchOutput> ScratchOutput::create() {
  auto directory = platform::temp_directory();
  if (!directory) return fail(std::move(directory.error()));
  auto folder = platform::create_unique_folder(*directory, "tavrel-");
  if (!folder) return creation_failed(*directory, std::move(folder.error()));
  auto file = platform::create_unique_file(folder->path, "output-");
  if (!file) {
    (void)platform::remove_folder(folder->path);
    return creation_failed(*directory, std::move(file.error()));
  }
  return ScratchOutput(std::move(*folder), std::move(*file));
}

ScratchOutput::ScratchOutput(platform::UniqueFolder folder, platform::UniqueFile file)
    : folder_(std::make_unique<platform::UniqueFolder>(std::move(folder))),
      file_(std::make_unique<platform::UniqueFile>(std::move(file))) {}

ScratchOutput::~ScratchOutput() {
  // A moved-from object holds null pointers, so only the last owner removes the file and folder.
  if (!file_) return;
  // The file before the folder it is in.
  (void)file_->file.close();
  (void)platform::remove_file(file_->path);
  (void)platform::remove_folder(folder_->path);
}

Status copy_over(platform::OutputFile& old, const Path& finished) {
  auto source = platform::InputFile::open(finished);
  if (!source) return fail(std::move(source.error()));
  auto size = source->size();
  if (!size) return fail(std::move(size.error()));
  // Until here the old content is as it was; with the room reserved, the
  // copy cannot run out of it.
  if (Status reserved = old.reserve(*size); !reserved) return reserved;
  // Lives until the function returns, so it covers the close as well as the copy.
  platform::InterruptionsDeferred deferred;
  Status copied = copy_contents(*source, *size, old);
  // Closed even when the copy failed; the copy's error is then the one reported.
  Status closed = old.close();
  if (!copied) return copied;
  return closed;
}

}  // namespace tavrel::output
