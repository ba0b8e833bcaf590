// The Calibre step of a conversion: the run of ebook-convert that writes the
// temporary HTMLZ (temporary_htmlz.h names it).
//
//   auto output = run_ebook_convert("ebook-convert", "book.epub", htmlz->path());
//   // output->stdout_bytes is the conversion log, kept for the header comment
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavrel::calibre {

// What ebook-convert printed, exactly as received.
struct CalibreOutput {
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// Runs `ebook_convert` (a bare name is looked up in the PATH passed on) on
// `ebook_path` into `htmlz_path` with a fixed argument list and a reduced
// environment. Fails when the child cannot be run or does not exit with 0.
// `on_progress`, when set, gets each of Calibre's progress lines ("34%
// Converting input to HTML...", untrusted text) as Calibre prints it.
// `input_size`, the size of the input when the caller knows it, saves
// looking at the file again after a failure. `temporary_dir`, when given,
// is Calibre's temporary directory (TMPDIR, which Python asks first),
// inside the conversion's private folder, so that what Calibre leaves there
// when it is ended goes with the folder.
[[nodiscard]] Result<CalibreOutput> run_ebook_convert(
    const std::string& ebook_convert, const std::filesystem::path& ebook_path,
    const std::filesystem::path& htmlz_path,
    const std::function<void(std::string_view)>& on_progress = {},
    std::optional<std::uint64_t> input_size = std::nullopt,
    const std::filesystem::path& temporary_dir = {});

// Whether `error` (a run_ebook_convert failure, with whatever was put on
// top) says that ebook-convert could not be started at all: no book of a
// run can be converted then.
bool cannot_run(const Error& error);

}  // namespace tavrel::calibre
