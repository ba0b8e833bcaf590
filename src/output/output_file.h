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
// its 13th byte (it begins with "<html><head>"). Without `force` an existing
// file at `path` is never truncated, even one that appears after the caller's
// own check. A write error is returned unchanged and leaves the partial file.
[[nodiscard]] Status write_output(const std::filesystem::path& path, bool force,
                                  std::string_view head, std::string_view document);

}  // namespace tavrel::output
