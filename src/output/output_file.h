// Writing the output file, the last step of a conversion: the document type
// line and the document, whose head holds the program's head text. Called by
// the driver once the head has been built in memory; the document streams
// into the file as it is rewritten.
//
//   auto written = write_output(path, options.force, [&](ByteSink& out) {
//     return book::write_index_html(..., head, out);
//   });
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/byte_sink.h"
#include "base/error.h"

namespace tavrel::output {

// Writes the rewritten document into the sink it is given, as it is
// produced; fails with the document's own error.
using DocumentWriter = std::function<Status(ByteSink&)>;

// Writes "<!DOCTYPE html>\n", then the document that `document` writes,
// streamed through a buffer of fixed size. The file is written under a hidden
// name beside `path` and takes its name only when complete, so a failure (the
// document's included) leaves neither a fragment nor a changed old output.
// Without `force` an existing file at `path` is never replaced, even one that
// appears after the caller's own check; with `force` a link at `path` stays
// and its target is replaced, keeping the old file's permissions. A device or
// a pipe, and a file that cannot be replaced by a rename, is written into
// directly, once the document is complete in memory. A write error is
// returned unchanged.
[[nodiscard]] Status write_output(const std::filesystem::path& path, bool force,
                                  const DocumentWriter& document);

// How -o names standard output; a file named "-" is "./-".
inline constexpr std::string_view kStandardOutputName = "-";

// The document as write_output writes it, onto standard output, as into a
// device or a pipe: written once it is complete, so that a failed conversion
// writes nothing there. A failed open is "failed to open output file "-" for
// writing" over the system's error.
[[nodiscard]] Status write_standard_output(const DocumentWriter& document);

// The refusal of an existing output without `force`: "output file {path}
// already exists; use tavrel -f if you want to overwrite". The driver refuses
// early, before the conversion; write_output again if one has appeared since.
[[nodiscard]] Failure refuse_existing_output(const std::filesystem::path& path);

}  // namespace tavrel::output
