// Writing the output file, the last step of a conversion: the document type
// line and the document, whose head holds the program's head text. Called by
// the driver once the head has been built in memory; the document streams
// into the file as it is rewritten.
//
//   auto written = write_output(path, options.force, [&](ByteSink& out) {
//     return rewrite::write_index_html(..., head, out);
//   });
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/byte_sink.h"
#include "base/error.h"
#include "output/document_writer.h"

namespace tavrel::output {

// Writes "<!DOCTYPE html>\n", then the document that `document` writes,
// streamed through a buffer of fixed size. The file is written under a hidden
// name beside `path` and takes its name only when complete, so a failure (the
// document's included) leaves neither a fragment nor a changed old output.
// Without `force` an existing file at `path` is never replaced, even one that
// appears after the caller's own check; with `force` a link at `path` stays
// and its target is replaced, keeping the old file's permissions (a hard
// link's other names keep the old file). A device or a pipe is written into
// as the document is produced. A file that no rename can replace is written
// over in place once the document is complete and the room for it reserved
// (see write_over). A write error is returned unchanged; a failed move is
// "failed to move the finished output into place at {path}", and a failed
// copy over the old file "failed to write over the output file {path}",
// over the system's error.
[[nodiscard]] Status write_output(const std::filesystem::path& path, bool force,
                                  const DocumentWriter& document);

// How -o names standard output; a file named "-" is "./-".
inline constexpr std::string_view kStandardOutputName = "-";

// The document as write_output writes it, onto standard output, as into a
// device or a pipe: written as it is produced, so that a failed conversion
// leaves there what it wrote. A failed open is "failed to open output file
// "-" for writing" over the system's error. A reader that goes before the
// end (`| head`) ends the writing, and it counts as done.
[[nodiscard]] Status write_standard_output(const DocumentWriter& document);

// The refusal of an existing output without `force`: "output file {path}
// already exists; use tavrel -f if you want to overwrite". The driver refuses
// early, before the conversion; write_output again if one has appeared since.
[[nodiscard]] Failure refuse_existing_output(const std::filesystem::path& path);

}  // namespace tavrel::output
