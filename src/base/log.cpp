#include "base/log.h"

#include <fmt/format.h>

#include <ctime>

namespace tavrel {
namespace {

struct Logger {
  LogSink sink = nullptr;  // nothing is written until the entry installs one
  LogFilter filter;
  LogStyle style = LogStyle::Terminal;
};

Logger& logger() {
  static Logger instance;
  return instance;
}

std::string_view level_text(LogLevel level) {
  switch (level) {
    case LogLevel::Trace:
      return "TRACE";
    case LogLevel::Debug:
      return "DEBUG";
    case LogLevel::Info:
      return " INFO";
    case LogLevel::Warn:
      return " WARN";
    case LogLevel::Error:
      return "ERROR";
  }
  return "";
}

std::string_view level_colour(LogLevel level) {
  switch (level) {
    case LogLevel::Trace:
      return "\x1b[35m";
    case LogLevel::Debug:
      return "\x1b[34m";
    case LogLevel::Info:
      return "\x1b[32m";
    case LogLevel::Warn:
      return "\x1b[33m";
    case LogLevel::Error:
      return "\x1b[31m";
  }
  return "";
}

constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kReset = "\x1b[0m";

// A directive for "a" covers the target "a" and its sub-targets "a::b".
bool covers(std::string_view directive_target, std::string_view target) {
  if (directive_target.empty()) return true;
  if (!target.starts_with(directive_target)) return false;
  return target.size() == directive_target.size() ||
         target.substr(directive_target.size()).starts_with("::");
}

}  // namespace

bool LogFilter::enabled(LogLevel level, std::string_view target) const {
  // The most specific directive that covers the target decides; without one
  // the target is off.
  const Directive* best = nullptr;
  for (const Directive& d : directives) {
    if (covers(d.target, target) && (best == nullptr || d.target.size() >= best->target.size()))
      best = &d;
  }
  return best != nullptr && best->level.has_value() && level >= *best->level;
}

void install_logger(LogFilter filter, LogSink sink, LogStyle style) {
  logger().filter = std::move(filter);
  logger().sink = sink;
  logger().style = style;
}

bool log_enabled(LogLevel level, std::string_view target) {
  return logger().sink != nullptr && logger().filter.enabled(level, target);
}

std::string format_log_line(std::optional<std::chrono::system_clock::time_point> time,
                            LogLevel level, std::string_view target, std::string_view message,
                            std::initializer_list<LogField> fields, LogStyle style) {
  std::string timestamp = "<unknown time>";
  if (time) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(time->time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    long fraction = static_cast<long>(micros % 1000000);
    if (fraction < 0) {
      fraction += 1000000;
      --seconds;
    }
    std::tm tm{};
#ifdef _WIN32
    if (gmtime_s(&tm, &seconds) == 0) {
#else
    if (gmtime_r(&seconds, &tm) != nullptr) {
#endif
      timestamp =
          fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, fraction);
    }
  }
  const bool styled = style == LogStyle::Terminal;
  const std::string_view dim = styled ? kDim : "";
  const std::string_view colour = styled ? level_colour(level) : "";
  const std::string_view reset = styled ? kReset : "";
  std::string line = fmt::format("{}{}{} {}{}{} {}{}:{} {}", dim, timestamp, reset, colour,
                                 level_text(level), reset, dim, target, reset, message);
  for (const LogField& f : fields) line += fmt::format(" {}={}", f.name, f.value);
  line += '\n';
  return line;
}

void log_event(LogLevel level, std::string_view message, std::initializer_list<LogField> fields,
               std::string_view target) {
  if (!log_enabled(level, target)) return;
  const std::string line = format_log_line(std::chrono::system_clock::now(), level, target, message,
                                           fields, logger().style);
  logger().sink(line);
}

std::string debug_string(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F)
          out += fmt::format("\\u{{{:x}}}", c);
        else
          out += ch;
    }
  }
  out += '"';
  return out;
}

std::string debug_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_string(texts[i]);
  }
  out += ']';
  return out;
}

}  // namespace tavrel
