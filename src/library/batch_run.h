// The run of the books a command line names: each book given and each book
// found in the folders given, converted with the same settings by
// ConvertCommand::run, several at once, one failure stopping no other. A
// single book runs as a batch of one, without the batch's progress line and
// summary, so that it ends as a conversion of one book always has.
//
//   return library::run_books(line.conversion, line.batch, usage_text);
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "convert/convert.h"
#include "library/batch_settings.h"

namespace tavrel::library {

// More than one book or folder, a folder, or --index.
bool is_batch(const BatchSettings& batch);

// Writes a usage error's whole text from its message.
using UsageText = std::function<std::string(std::string_view message)>;

// Finds the books, plans their outputs, converts them (each failure's report
// written as it happens) and, for a batch, writes the summary; returns the
// exit status: 0 when every book was converted or up to date, 1 when any
// failed, 2 after a usage error found before anything ran (for a batch: -o -
// or a file for -o, --index without -o, two books with one output), written
// with `usage_text`.
int run_books(const ConvertCommand& settings, const BatchSettings& batch,
              const UsageText& usage_text);

}  // namespace tavrel::library
