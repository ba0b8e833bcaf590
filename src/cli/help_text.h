// The texts the command line prints itself: the help in its two forms, the
// version, and the usage error, all written from the option table. The
// parser calls them; the help's width is the terminal's, passed in.
//
//   std::string text = help_text(HelpForm::Long, 80);  // what --help prints
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel {

enum class HelpForm {
  Summary,  // -h: one block per argument, one-line helps
  Long,     // --help: long helps, an empty line after each argument
};

// The width when standard output is no terminal, as for the manual page.
inline constexpr std::size_t kDefaultHelpWidth = 80;

// The about text, the usage line, then each argument with its help, its
// default and its accepted values, wrapped to `width` columns.
std::string help_text(HelpForm form, std::size_t width);

// "tavrel 0.7.2" and a line feed.
std::string version_text();

// The message, a tip below it where there is one, the usage line and where
// to learn more.
std::string usage_error_text(std::string_view message, std::string_view tip);

}  // namespace tavrel
