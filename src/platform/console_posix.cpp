#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

#include "base/ascii.h"
#include "base/utf8.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/write_now_posix.h"

namespace tavrel::platform {
namespace {

constexpr std::string_view kEraseLine = "\r\x1b[K";

// Only the terminal's foreground job draws on it: a background run ("tavrel
// book.epub &") would write over the shell's prompt, or be stopped for
// writing under "stty tostop". A terminal that is not our controlling one
// has no jobs. Both calls are safe inside a signal handler.
bool in_foreground() {
  const pid_t foreground = ::tcgetpgrp(STDERR_FILENO);
  return foreground < 0 || foreground == ::getpgrp();
}

// Set before the line is written and cleared before it is erased, so that an
// interruption in between still erases whatever part of it has been written.
std::atomic<bool> g_status_shown{false};
static_assert(std::atomic<bool>::is_always_lock_free);

int columns_of(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// Whether the locale's character encoding is UTF-8. A locale that is not
// installed is taken by its name, which says what the user meant.
bool locale_is_utf8() {
  if (const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
      locale != static_cast<locale_t>(0)) {
    const bool utf8 = std::string_view(::nl_langinfo_l(CODESET, locale)) == "UTF-8";
    ::freelocale(locale);
    return utf8;
  }
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::optional<std::string> value = get_env(name);
    if (!value || value->empty()) continue;
    const std::string lower = ascii_lower(*value);
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;
}

// Text for standard error. A terminal whose locale encodes no UTF-8 gets
// ASCII alone: it may be an 8-bit one, which reads the second byte of a
// sequence such as "\xC4\x9B" as a C1 control (CSI). ASCII text is written
// as it is, with nothing allocated (the report of running out of memory is).
void write_to_stderr(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || ::isatty(STDERR_FILENO) != 1 || locale_is_utf8())
    return write_now(STDERR_FILENO, text);
  write_now(STDERR_FILENO, ascii_lossy(text));
}

}  // namespace

void write_stdout(std::string_view text) { write_now(STDOUT_FILENO, text); }

void write_stderr(std::string_view text) {
  erase_status_line();
  write_to_stderr(text);
}

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }
bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

int stderr_columns() { return columns_of(STDERR_FILENO); }
int stdout_columns() { return columns_of(STDOUT_FILENO); }

void show_status_line(std::string_view line) {
  if (!in_foreground()) return;
  std::string text;
  text.reserve(line.size() + 4);
  text += '\r';
  text += line;
  text += "\x1b[K";
  g_status_shown.store(true);
  write_to_stderr(text);
}

void erase_status_line() {
  if (g_status_shown.exchange(false) && in_foreground()) write_now(STDERR_FILENO, kEraseLine);
}

void exit_now(int status) { ::_exit(status); }

}  // namespace tavrel::platform
