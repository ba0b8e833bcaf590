// A console gets the text as UTF-16 through WriteConsoleW, whatever its code
// page, with virtual-terminal processing on for the log's colours; a
// redirected stream gets the bytes unchanged (no "\r\n" translation).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/console.h"

namespace tavrel::platform {
namespace {

// Whatever still writes through the C runtime (a library's message) writes
// bytes too, not "\r\n" for every "\n".
const bool kBinaryStreams = [] {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  return true;
}();

struct Stream {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool console = false;
  // Whether the console reads escape sequences (the status line needs them).
  bool virtual_terminal = false;
};

Stream open_stream(DWORD which) {
  Stream s;
  s.handle = ::GetStdHandle(which);
  DWORD mode = 0;
  if (s.handle != nullptr && s.handle != INVALID_HANDLE_VALUE &&
      ::GetConsoleMode(s.handle, &mode)) {
    s.console = true;
    s.virtual_terminal = ::SetConsoleMode(
        s.handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  return s;
}

void write_bytes(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    if (!::WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

void write_console(HANDLE handle, std::string_view text) {
  if (text.empty()) return;
  // Invalid UTF-8 becomes U+FFFD; the program writes only valid text anyway.
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD written = 0;
    std::size_t chunk = std::min<std::size_t>(rest.size(), 8192);
    // A surrogate pair stays in one piece.
    if (chunk < rest.size() && rest[chunk - 1] >= 0xD800 && rest[chunk - 1] <= 0xDBFF) --chunk;
    if (!::WriteConsoleW(handle, rest.data(), static_cast<DWORD>(chunk), &written, nullptr) ||
        written == 0)
      return;
    rest.remove_prefix(written);
  }
}

const Stream& stream(DWORD which) {
  static std::once_flag once;
  static Stream out, err;
  std::call_once(once, [] {
    out = open_stream(STD_OUTPUT_HANDLE);
    err = open_stream(STD_ERROR_HANDLE);
  });
  return which == STD_OUTPUT_HANDLE ? out : err;
}

// Set before the line is drawn, so that an interruption on the console
// handler's thread erases a line being drawn too.
std::atomic<bool> g_status_line_shown{false};

void write_stream(DWORD which, std::string_view text) {
  const Stream& s = stream(which);
  if (s.handle == nullptr || s.handle == INVALID_HANDLE_VALUE) return;
  if (s.console)
    write_console(s.handle, text);
  else
    write_bytes(s.handle, text);
}

int columns_of(DWORD which) {
  const Stream& s = stream(which);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!s.console || !::GetConsoleScreenBufferInfo(s.handle, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace

void write_stdout(std::string_view text) { write_stream(STD_OUTPUT_HANDLE, text); }
void write_stderr(std::string_view text) {
  erase_status_line();
  write_stream(STD_ERROR_HANDLE, text);
}

bool stderr_is_terminal() { return stream(STD_ERROR_HANDLE).console; }
bool stdout_is_terminal() { return stream(STD_OUTPUT_HANDLE).console; }

int stderr_columns() { return columns_of(STD_ERROR_HANDLE); }
int stdout_columns() { return columns_of(STD_OUTPUT_HANDLE); }

void show_status_line(std::string_view line) {
  const Stream& s = stream(STD_ERROR_HANDLE);
  if (!s.console || !s.virtual_terminal) return;
  g_status_line_shown.store(true);
  std::string text = "\r";
  text.append(line).append("\x1b[K");
  write_console(s.handle, text);
}

void erase_status_line() {
  if (!g_status_line_shown.exchange(false)) return;
  write_console(stream(STD_ERROR_HANDLE).handle, "\r\x1b[K");
}

void exit_now(int status) {
  // As _exit: no atexit handlers, no C runtime buffers flushed.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  ::ExitProcess(static_cast<UINT>(status));  // not reached
}

}  // namespace tavrel::platform
