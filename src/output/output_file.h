// Writing the output file, the last step of a conversion: the document type
// line, the head text and the rewritten book document. Called by the driver
// once the head has been built in memory, so that the file is created only
// when everything it needs is ready.
//
//   if (auto written = write_output(path, options.force, head, document); !written)
//     return fail(std::move(written.error()));
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace tavrel::output {

// Writes "<!DOCTYPE html>\n<html><head>", then `head`, then `document` from
// its 13th byte (it begins with "<html><head>"). The file is written under a
// hidden name beside `path` and takes its name only when complete, so a
// failure leaves neither a fragment nor a changed old output. Without `force`
// an existing file at `path` is never replaced, even one that appears after
// the caller's own check; with `force` a link at `path` stays and its target
// is replaced, keeping the old file's permissions. A device or a pipe is
// written into directly. A write error is returned unchanged.
// The refusal of an existing output without `force`: "output file {path}
// already exists; use tavrel -f if you want to overwrite". The driver refuses
// early, before the conversion; write_output again if one has appeared since.
[[nodiscard]] Failure refuse_existing_output(const std::filesystem::path& path);

[[nodiscard]] Status write_output(const std::filesystem::path& path, bool force,
                                  std::string_view head, std::string_view document);

}  // namespace tavrel::output
