#include "output/output_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>

#include "base/path_quote.h"
#include "platform/files.h"

namespace tavrel::output {
namespace {

constexpr std::string_view kDocumentStart = "<!DOCTYPE html>\n<html><head>";
// The rewritten document's own "<html><head>", already written above.
constexpr std::size_t kDocumentPrefixLength = 12;

Failure already_exists(const std::filesystem::path& path) {
  return fail(fmt::format("output file {} already exists; use tavrel -f if you want to overwrite",
                          quoted(path)));
}

Status write_pieces(platform::OutputFile& file, std::string_view head, std::string_view document) {
  // The rewriter always produces the prefix; this is no check on input.
  assert(document.starts_with("<html><head>"));
  document.remove_prefix(std::min(kDocumentPrefixLength, document.size()));
  for (const std::string_view piece : {kDocumentStart, head, document}) {
    if (auto written = file.write_all(piece); !written) return fail(std::move(written.error()));
  }
  return {};
}

// Opens the output, or fails with "already exists" without --force.
Result<platform::OutputFile> open_output(const std::filesystem::path& path, bool force) {
  auto opened = [&]() -> Result<std::optional<platform::OutputFile>> {
    if (force) {
      auto file = platform::OutputFile::create_or_truncate(path);
      if (!file) return fail(std::move(file.error()));
      return std::optional<platform::OutputFile>(std::move(*file));
    }
    if (platform::exists(path)) return std::optional<platform::OutputFile>();
    // The exclusive create is what makes the check above race-free: a file
    // that appeared since (or a dangling link) still counts as existing.
    return platform::OutputFile::create_new(path);
  }();
  if (!opened)
    return fail(std::move(opened.error()),
                fmt::format("failed to open output file {} for writing", quoted(path)));
  if (!*opened) return already_exists(path);
  return std::move(**opened);
}

}  // namespace

Status write_output(const std::filesystem::path& path, bool force, std::string_view head,
                    std::string_view document) {
  auto file = open_output(path, force);
  if (!file) return fail(std::move(file.error()));
  Status written = write_pieces(*file, head, document);
  Status closed = file->close();
  if (!written) return written;
  return closed;
}

}  // namespace tavrel::output
