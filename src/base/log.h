// The process-wide logger: one line per event, filtered by the TAVREL_LOG
// variable (default "warn"). The entry installs it with standard error as its
// sink; any module may emit events.
//
//   log_event(LogLevel::Debug, "files inside htmlz", {{"filenames", debug_list(names)}});
#pragma once

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

enum class LogLevel { Trace, Debug, Info, Warn, Error };

// Which events are written: per-target levels and a default for all other
// targets. An absent level means "off".
struct LogFilter {
  struct Directive {
    std::string target;  // empty: applies to every target
    std::optional<LogLevel> level;
  };
  std::vector<Directive> directives;

  static LogFilter default_filter() { return {{{"", LogLevel::Warn}}}; }
  bool enabled(LogLevel level, std::string_view target) const;
};

// Where the logger writes each whole line, its line feed included.
using LogSink = void (*)(std::string_view line);

// Whether a line carries terminal style codes: the timestamp and the target
// dimmed, the level coloured. Plain lines are for readers who asked for no
// colour (NO_COLOR).
enum class LogStyle { Terminal, Plain };

// Installs the process-wide logger; until then nothing is written.
void install_logger(LogFilter filter, LogSink sink, LogStyle style = LogStyle::Terminal);

struct LogField {
  std::string_view name;
  std::string value;  // already in its debug form
};

// Whether an event of `level` for `target` would be written.
bool log_enabled(LogLevel level, std::string_view target = "tavrel");

void log_event(LogLevel level, std::string_view message, std::initializer_list<LogField> fields,
               std::string_view target = "tavrel");

// One log line, ended by a line feed. `time` is absent when the clock could
// not be read.
std::string format_log_line(std::optional<std::chrono::system_clock::time_point> time,
                            LogLevel level, std::string_view target, std::string_view message,
                            std::initializer_list<LogField> fields,
                            LogStyle style = LogStyle::Terminal);

// The debug form of a text: double-quoted, with quotes, backslashes and
// control characters escaped.
std::string debug_string(std::string_view text);
// The debug form of a list of texts: ["a", "b"].
std::string debug_list(const std::vector<std::string>& texts);

}  // namespace tavrel
