#include "calibre/progress_line.h"

#include <unicode/uchar.h>

#include <utility>

#include "base/utf8.h"
#include "platform/console.h"
#include "platform/environment.h"

namespace tavrel::calibre {
namespace {

// The width taken when the terminal does not tell its own.
constexpr std::size_t kDefaultColumns = 80;

// Two columns for East Asian wide and fullwidth characters (emoji among
// them), one for anything else: a combining mark counted so only shortens the
// line, while a wide character counted as one would push it past the edge.
std::size_t columns_of(char32_t c) {
  const auto width = static_cast<UEastAsianWidth>(
      u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH));
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// C0 and C1 controls and DEL: any of them could start an escape sequence or
// move the cursor.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Characters that show nothing but can reorder or split the line or change
// the width of their neighbour: format characters (directional marks and
// overrides, zero-width characters, the byte order mark, tags), line and
// paragraph separators, and the other default-ignorable ones (variation
// selectors).
bool is_invisible_format(char32_t c) {
  const auto u = static_cast<UChar32>(c);
  const auto category = static_cast<UCharCategory>(u_charType(u));
  return category == U_FORMAT_CHAR || category == U_LINE_SEPARATOR ||
         category == U_PARAGRAPH_SEPARATOR ||
         u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// Where the reader of the text stands: in plain text, or inside an escape
// sequence whose characters are all dropped.
enum class Escape {
  None,
  Start,        // after ESC
  Csi,          // a control sequence: ESC [ or U+009B, up to its final byte
  String,       // OSC, DCS, SOS, PM or APC: up to BEL or the string terminator
  StringStart,  // ESC inside a string: "\" ends it, anything else starts anew
};

bool starts_string(char32_t c) {
  return c == 0x90 || c == 0x98 || c == 0x9D || c == 0x9E || c == 0x9F;
}

}  // namespace

std::string terminal_line(std::string_view text, std::size_t columns) {
  std::string out;
  std::size_t used = 0;
  Escape state = Escape::None;
  while (!text.empty()) {
    char32_t c = 0;
    std::size_t length = utf8_sequence_length(text, &c);
    const bool invalid = length == 0;
    if (invalid) {
      length = utf8_invalid_length(text);
      c = 0xFFFD;
    }
    const std::string_view bytes = text.substr(0, length);
    text.remove_prefix(length);
    for (bool again = true; again;) {
      again = false;
      switch (state) {
        case Escape::None:
          break;
        case Escape::Start:
          state = Escape::None;
          if (c == '[') {
            state = Escape::Csi;
          } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
            state = Escape::String;
          } else if (c >= 0x20 && c <= 0x2F) {
            state = Escape::Start;  // an intermediate byte: the final one follows
          } else if (c < 0x30 || c > 0x7E) {
            again = true;  // no escape sequence: the character stands for itself
          }
          continue;
        case Escape::Csi:
          if (c >= 0x20 && c <= 0x3F) continue;
          state = Escape::None;
          if (c < 0x40 || c > 0x7E) again = true;
          continue;
        case Escape::String:
          if (c == 0x07 || c == 0x9C) state = Escape::None;
          if (c == 0x1B) state = Escape::StringStart;
          continue;
        case Escape::StringStart:
          state = Escape::Start;
          if (c == '\\') {
            state = Escape::None;
          } else {
            again = true;
          }
          continue;
      }
      if (c == 0x1B) {
        state = Escape::Start;
      } else if (c == 0x9B) {
        state = Escape::Csi;
      } else if (starts_string(c)) {
        state = Escape::String;
      } else if (c == '\t') {
        if (used + 1 > columns) return out;
        out += ' ';
        ++used;
      } else if (!is_control(c) && !is_invisible_format(c)) {
        const std::size_t width = columns_of(c);
        if (used + width > columns) return out;
        if (invalid) {
          append_utf8(out, c);
        } else {
          out.append(bytes);
        }
        used += width;
      }
    }
  }
  return out;
}

namespace {

// A terminal that understands no escape sequence (TERM=dumb, as editors set
// for the shells they run) would show "\x1b[K" as text.
bool understands_erase() { return platform::get_env("TERM") != "dumb"; }

// The route of this thread's conversions, while one lives.
thread_local const std::function<void(std::string_view)>* t_route = nullptr;

}  // namespace

ProgressRoute::ProgressRoute(std::function<void(std::string_view)> to) {
  t_route = new std::function<void(std::string_view)>(std::move(to));
}

ProgressRoute::~ProgressRoute() {
  delete t_route;
  t_route = nullptr;
}

ProgressLine::ProgressLine(bool wanted)
    : on_terminal_(t_route == nullptr && wanted && platform::stderr_is_terminal() &&
                   understands_erase()),
      route_(wanted ? t_route : nullptr) {}

void ProgressLine::show(std::string_view line) {
  if (route_ != nullptr) return (*route_)(line);
  if (!on_terminal_) return;
  const int columns = platform::stderr_columns();
  // The last column stays free: a line that fills it leaves the cursor
  // waiting to wrap, where erasing to the end of the line would take the
  // last character and a terminal that wraps at once would start a line.
  const std::size_t width = (columns > 0 ? static_cast<std::size_t>(columns) : kDefaultColumns) - 1;
  const std::string text = terminal_line(line, width);
  if (!text.empty()) platform::show_status_line(text);
}

void ProgressLine::erase() {
  if (on_terminal_) platform::erase_status_line();
}

std::function<void(std::string_view)> ProgressLine::observer() {
  if (route_ != nullptr) return *route_;
  if (!on_terminal_) return {};
  return [this](std::string_view line) { show(line); };
}

}  // namespace tavrel::calibre
