#include "output/output_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <system_error>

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

bool is_already_exists_error(const Error& error) {
  return error.message() == platform::os_error(static_cast<int>(std::errc::file_exists)).message();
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

}  // namespace

Status write_output(const std::filesystem::path& path, bool force, std::string_view head,
                    std::string_view document) {
  using Mode = platform::OutputFile::Mode;
  if (!force && platform::exists(path)) return already_exists(path);
  auto file = platform::OutputFile::create(path, force ? Mode::Truncate : Mode::Exclusive);
  if (!file) {
    // The exclusive create is what makes the check above race-free: a file
    // that appeared since (or a dangling link) still counts as existing.
    if (!force && is_already_exists_error(file.error())) return already_exists(path);
    return fail(std::move(file.error()),
                fmt::format("failed to open output file {} for writing", quoted(path)));
  }
  Status written = write_pieces(*file, head, document);
  Status closed = file->close();
  if (!written) return written;
  return closed;
}

}  // namespace tavrel::output
