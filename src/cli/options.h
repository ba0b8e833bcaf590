// The command line that fills the settings record of one conversion. The
// entry parses the arguments once and hands the record to the driver.
//
//   std::string out, err;
//   ParseOutcome parsed = parse_command_line(arguments, out, err, terminal_columns);
//   if (!parsed.line) return parsed.exit_status;  // after writing out and err
//
// What the parser accepts, as the option table describes the arguments:
//  - `--name=value`, and `--name value` where the next argument does not look
//    like an option (it starts with "-" and is not "-" alone): a value that
//    does, such as "--x" for --append-head, is given with "=". `-o value`
//    likewise; a value joined to a short option (`-ofile`, `-o=file`) is not
//    taken, so that `-force` is no output path "rce".
//  - Flags take no value, not even after "=" (`--force=true`); short flags
//    may share one argument (`-ef`).
//  - Books (and folders) anywhere among the options, as many as given; after
//    "--" every argument is a book, "--" itself none.
//  - A valued option given twice is refused (which one was meant?); a flag
//    given twice is the flag given.
//  - Help and version win wherever they stand before "--", over any usage
//    error; the first of them given decides which text is printed.
//  - Otherwise the first wrong argument is the usage error; unexpected ones
//    are listed together, in the order given, up to the first unknown option
//    (whatever follows it might be its value).
//  - The defaults file, when there is one, is read first: one option per
//    line, the name, then "=" (white space around it or not) or white space,
//    and the rest of the line as its value: in double or single quotes
//    without them, else up to a "#" after white space (a comment); blank
//    lines and lines starting with "#" are skipped. It may be UTF-8 or
//    UTF-16 (what Notepad and PowerShell write). An option given on the
//    command line wins over its line; a bad line, and an option of one run
//    (-o, --index, --jobs), is a usage error that names the file and the
//    line.
//  - An option that implies others (--enhanced) gives them last, each
//    unless it was given itself.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "cli/command_line.h"
#include "cli/help_text.h"

namespace tavrel {

// What parsing the command line came to: the settings every book is
// converted with and the run's books and settings around them, or an exit
// status after help, version or a usage error has been printed. The books
// are in the run's settings alone; each conversion gets its own ebook_path.
struct ParseOutcome {
  std::optional<CommandLine> line;
  int exit_status = 0;
};

// The defaults file's text, and its path as messages show it.
struct DefaultsFile {
  std::string shown_path;
  std::string text;
};

// Whether the arguments ask for no defaults file (--no-defaults before any
// "--"), so that the entry need not read one.
bool refuses_defaults(std::span<const std::string> arguments);

// Parses `arguments` (without the program's own path), over `defaults`. Help and version go to
// `out`, the help wrapped to `help_width` columns; usage errors go to `err`.
ParseOutcome parse_command_line(std::span<const std::string> arguments, std::string& out,
                                std::string& err, std::size_t help_width = kDefaultHelpWidth,
                                const std::optional<DefaultsFile>& defaults = std::nullopt);

}  // namespace tavrel
