// What the output file is written from: a function that writes the rewritten
// document into a sink as it is produced, and the writing of the whole file
// (the document type line, then the document) through a buffer of fixed
// size. The output file and the writing over an old output in place share
// it.
//
//   DocumentWriter document = [&](ByteSink& out) { return rewrite::write_index_html(..., out); };
//   Status written = write_document(file, document);
#pragma once

#include <functional>

#include "base/byte_sink.h"
#include "base/error.h"
#include "platform/files.h"

namespace tavrel::output {

// Writes the rewritten document into the sink it is given, as it is
// produced; fails with the document's own error.
using DocumentWriter = std::function<Status(ByteSink&)>;

// "<!DOCTYPE html>\n" and the document into `file`. The document's own error
// comes before a write error: it is what went wrong first, and the writes
// after a failed one were dropped anyway. A write error is the system's,
// unchanged.
[[nodiscard]] Status write_document(platform::OutputFile& file, const DocumentWriter& document);

}  // namespace tavrel::output
