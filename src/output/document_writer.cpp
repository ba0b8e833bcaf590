/*
 * The sink is finished even after the document failed, so both results exist before the document's
 * own error is preferred.
 */
#include "output/document_writer.h"

#include "output/file_sink.h"
#include "output/format.h"

namespace tavrel::output {

Status write_document(platform::OutputFile& file, const DocumentWriter& document) {
  FileSink sink(file);
  sink.write(kDoctypeLine);
  Status written = document(sink);
  Status flushed = sink.finish();
  if (!written) return written;
  return flushed;
}

}  // namespace tavrel::output
