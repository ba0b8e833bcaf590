// A run of several books: each book given and each book found in the folders
// given, converted with the same settings by ConvertCommand::run, several at
// once, one failure stopping no other. The entry calls run_batch when
// is_batch says the command line asks for it; a run of one book stays the
// entry's own.
//
//   if (library::is_batch(parsed.batch))
//     return library::run_batch(*parsed.command, parsed.batch, usage_text);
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
// written as it happens) and writes the summary; returns the exit status: 0
// when every book was converted or up to date, 1 when any failed, 2 after a
// usage error found before anything ran (-o - or a file for -o, --index
// without -o, two books with one output), written with `usage_text`.
int run_batch(const ConvertCommand& settings, const BatchSettings& batch,
              const UsageText& usage_text);

}  // namespace tavrel::library
