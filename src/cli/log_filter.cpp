/*
 * Reads the filter variable in one pass, cutting it at the commas and turning each piece into a
 * directive. One bad piece discards the directives read before it and gives the default filter, so
 * a caller gets the whole value or none of it.
 */
#include "cli/log_filter.h"

#include <string_view>

#include "base/ascii.h"
#include "base/utf8.h"

namespace tavrel {
namespace {

// nullopt: not a level name; a held nullopt: "off".
std::optional<std::optional<LogLevel>> parse_level(std::string_view text) {
  struct Name {
    std::string_view name;
    std::optional<LogLevel> level;
  };
  static constexpr Name kNames[] = {
      {"trace", LogLevel::Trace}, {"debug", LogLevel::Debug}, {"info", LogLevel::Info},
      {"warn", LogLevel::Warn},   {"error", LogLevel::Error}, {"off", std::nullopt},
  };
  // For "off" the level is an empty optional, and returning it fills the outer one: the caller
  // sees a valid name that carries no level.
  for (const Name& n : kNames)
    if (equals_ignoring_case(text, n.name)) return n.level;
  return std::nullopt;
}

bool is_target_name(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == ':';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

LogFilter parse_log_filter(const std::optional<std::string>& value) {
  if (!value || !is_valid_utf8(*value)) return LogFilter::default_filter();
  LogFilter filter;
  std::string_view rest = *value;
  while (true) {
    const std::size_t comma = rest.find(',');
    // With no comma left the count is npos, and the piece is all of the rest.
    const std::string_view piece = rest.substr(0, comma);
    // Empty pieces are passed over, so "info,,a=debug," gives two directives.
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      LogFilter::Directive directive;
      std::string_view level_text = piece;
      if (eq != std::string_view::npos) {
        const std::string_view target = piece.substr(0, eq);
        if (!is_target_name(target)) return LogFilter::default_filter();
        directive.target = std::string(target);
        // Cut at the first equals sign: "a=b=info" leaves "b=info", which is no level name, and so
        // the default filter.
        level_text = piece.substr(eq + 1);
      }
      const auto level = parse_level(level_text);
      if (!level) return LogFilter::default_filter();
      directive.level = *level;
      filter.directives.push_back(std::move(directive));
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // A value with nothing but commas (or nothing at all) says nothing.
  if (filter.directives.empty()) return LogFilter::default_filter();
  return filter;
}

}  // namespace tavrel
