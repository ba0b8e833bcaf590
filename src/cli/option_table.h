// The command's arguments, one entry each, in the order the help lists them.
// The one description of the command line: the parser reads it to fill
// ConvertCommand and the BatchSettings around it, the help (and with it the manual page, which
// help2man makes from --help) is written from it, and so are the shell completions.
//
//   for (const OptionEntry& option : option_table())
//     if (option.long_name == "--max-width") use(option.default_text);
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tavrel {

struct ConvertCommand;
namespace library {
struct BatchSettings;
}

// Where the values of one command line land: the settings each book is
// converted with, and those of the run's books together.
struct CommandLine;

inline constexpr std::string_view kProgramName = "tavrel";
inline constexpr std::string_view kAbout = "Convert an ebook to a self-contained HTML file";

// What an argument is to the parser.
enum class Role {
  Positional,   // the book: the first argument that is no option
  Option,       // a flag or a valued option that lands in the record
  SummaryHelp,  // -h
  LongHelp,     // --help
  Version,      // -V, --version
};

// What an option takes, and how its value is checked before it lands.
enum class Takes {
  Nothing,   // a flag
  Path,      // any bytes but the empty text: a file name need not be Unicode
  Text,      // valid UTF-8, the empty text included
  CssValue,  // text that stays one CSS value where the base stylesheet writes it
  Choice,    // exactly one of `choices`, as written there
  Count,     // a whole number from 1 to `most`, or one of `choices`
};

// What a shell may offer for the value.
enum class ShellOffer {
  Nothing,  // a flag: no value
  File,
  Program,  // a command name, or a file
  Choice,   // one of `choices`
  Text,     // free text (a CSS size, a colour, HTML): nothing to offer
};

// Puts a value that passed its check into the record; a flag's gets "".
using Store = void (*)(CommandLine& line, std::string_view value);

// An option that another stands for, with its value ("" for a flag): what a
// preset such as --enhanced turns on where the option is not given itself.
struct Implied {
  std::string_view long_name;
  std::string_view value = {};
};

struct OptionEntry {
  Role role = Role::Option;
  std::string_view short_name = {};  // "-o", or none
  std::string_view long_name = {};   // "--output-path", or none
  std::string_view value_name = {};
  std::string_view help = {};       // one line; what -h shows
  std::string_view long_help = {};  // what --help shows instead, where it says more
  std::optional<std::string_view> default_text = {};  // "[default: ...]"; none for no default
  std::span<const std::string_view> choices = {};     // in the order the help lists them
  Takes takes = Takes::Nothing;
  ShellOffer offer = ShellOffer::Nothing;
  unsigned most = 0;      // the largest count that Takes::Count accepts
  bool repeats = false;   // the positional: given any number of times, each value kept
  Store store = nullptr;  // null for help and version
  // Given, it gives these too, unless they are given themselves (on the
  // command line or in the defaults file).
  std::span<const Implied> implies = {};
  // Whether a line of the defaults file may give it: not the output path,
  // which would send every book to one file, nor what only a batch uses
  // (--index, --jobs), which belongs to the command of one run, nor
  // --no-defaults itself.
  bool may_be_default = true;

  // How messages name it: "--max-width", "-h", "EBOOK_PATH".
  constexpr std::string_view shown_name() const {
    if (!long_name.empty()) return long_name;
    return short_name.empty() ? value_name : short_name;
  }
};

std::span<const OptionEntry> option_table();

}  // namespace tavrel
