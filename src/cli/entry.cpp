#include "cli/entry.h"

#include <fmt/format.h>

#include <new>
#include <stdexcept>

#include "base/internal_error.h"
#include "base/path_quote.h"
#include "cli/help_text.h"
#include "cli/log_filter.h"
#include "cli/options.h"
#include "library/batch_run.h"
#include "platform/config_dir.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path_text.h"

namespace tavrel {
namespace {

// An internal error's report, then the process ends at once.
void exit_with_report(std::string_view report) {
  platform::write_stderr(report);
  platform::exit_now(1);
}

// Any value but the empty one asks for text without colours (no-color.org).
LogStyle log_style(const std::optional<std::string>& no_color) {
  return no_color && !no_color->empty() ? LogStyle::Plain : LogStyle::Terminal;
}

constexpr std::string_view kOutOfMemoryReport = "Error: out of memory\n";

// The defaults file, unless the arguments refuse it. A file that is not
// there is no defaults file; one that cannot be read is a usage error, as a
// bad line of it is.
struct Defaults {
  std::optional<DefaultsFile> file = std::nullopt;
  std::string error = {};
  std::string note = {};  // for a run: what the user may have meant as the file
};
Defaults read_defaults(std::span<const std::string> arguments) {
  if (refuses_defaults(arguments)) return {};
  const auto dir = platform::user_config_dir();
  if (!dir) return {};
  const std::filesystem::path path = *dir / "tavrel" / "options";
  auto text = platform::read_whole_file(path);
  if (!text) {
    // Most runs have none: it is looked for only once the read has failed.
    if (!platform::exists(path) && !platform::name_taken(path)) {
      // Notepad saves it as options.txt unless told otherwise.
      const std::filesystem::path text_file = *dir / "tavrel" / "options.txt";
      if (!platform::exists(text_file)) return {};
      return {std::nullopt,
              {},
              fmt::format("note: {} is not read; the defaults file is {}, without .txt\n",
                          quoted(text_file), quoted(path))};
    }
    return {std::nullopt, usage_error_text(fmt::format("cannot read the defaults file {}: {}",
                                                       quoted(path), text.error().message()),
                                           "--no-defaults reads none")};
  }
  return {DefaultsFile{quoted(path), std::move(*text)}, {}};
}

}  // namespace

int run_entry(std::span<const std::string> arguments) try {
  install_internal_error_exit(&exit_with_report);
  install_logger(parse_log_filter(platform::get_env(kLogFilterVariable)), &platform::write_stderr,
                 log_style(platform::get_env("NO_COLOR")));

  // The help fits a terminal; a file or a pipe (help2man) gets 80 columns.
  const int columns = platform::stdout_is_terminal() ? platform::stdout_columns() : 0;
  const std::size_t help_width =
      columns > 0 ? static_cast<std::size_t>(columns) : kDefaultHelpWidth;
  std::string out, err;
  const Defaults defaults = read_defaults(arguments);
  ParseOutcome parsed = parse_command_line(arguments, out, err, help_width, defaults.file);
  // Help and version win over a defaults file that cannot be read, as over
  // any usage error.
  if (!defaults.error.empty() && (parsed.line || parsed.exit_status != 0)) {
    parsed = {std::nullopt, 2};
    out.clear();
    err = defaults.error;
  }
  platform::write_stdout(out);
  platform::write_stderr(err);
  if (!parsed.line) return parsed.exit_status;
  platform::write_stderr(defaults.note);
  return library::run_books(parsed.line->conversion, parsed.line->batch,
                            [](std::string_view message) { return usage_error_text(message, ""); });
} catch (const std::bad_alloc&) {
  // Outside the conversion, or while reporting it: a report that needs no
  // memory.
  platform::write_stderr(kOutOfMemoryReport);
  return 1;
} catch (const std::length_error&) {
  platform::write_stderr(kOutOfMemoryReport);
  return 1;
}

}  // namespace tavrel
