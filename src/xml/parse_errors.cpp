/*
 * Gathers what libxml2 reports on a thread into the ParseErrors that t_errors points to there.
 * ErrorCapture sets that pointer for its lifetime and sees that both collectors are installed;
 * these find their target through it and drop messages while it is null. The handlers stay
 * installed afterwards, so the pointer alone turns collecting on and off.
 */
#include "xml/parse_errors.h"

#include <fmt/format.h>
#include <libxml/parser.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace tavrel::xml {
namespace {

// The parse running on this thread, or null.
thread_local ParseErrors* t_errors = nullptr;

std::string describe(const xmlError& error) {
  std::string_view text = error.message != nullptr ? error.message : "unknown error";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (error.line > 0) return fmt::format("line {}: {}", error.line, text);
  return std::string(text);
}

void collect_generic(void* /*context*/, const char* format, ...) {
  if (t_errors == nullptr || format == nullptr) return;
  std::array<char, 512> buffer{};
  va_list arguments;
  va_start(arguments, format);
  const int n = std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
  va_end(arguments);
  // One message adds at most 511 characters and none is added from 4096 on, so the text never
  // exceeds 4095 + 511 = 4606.
  if (n > 0 && t_errors->generic.size() < 4096) t_errors->generic += buffer.data();
}

// Points libxml2's handlers of the calling thread (and of threads to come)
// at the collectors, once per thread.
void install_error_handlers() {
  static const bool process_wide = [] {
    xmlInitParser();
    xmlThrDefSetGenericErrorFunc(nullptr, collect_generic);
    xmlThrDefSetStructuredErrorFunc(nullptr, collect_error);
    return true;
  }();
  (void)process_wide;
  thread_local const bool this_thread = [] {
    xmlSetGenericErrorFunc(nullptr, collect_generic);
    xmlSetStructuredErrorFunc(nullptr, collect_error);
    return true;
  }();
  (void)this_thread;
}

}  // namespace

void collect_error(void* /*user_data*/, xmlError* error) {
  if (t_errors == nullptr || error == nullptr || error->level < XML_ERR_ERROR) return;
  std::optional<std::string>& first =
      error->level == XML_ERR_FATAL ? t_errors->first_fatal : t_errors->first_error;
  if (!first) first = describe(*error);
}

// The old target is saved before it is overwritten, so captures can nest on a thread as long as
// they end in reverse order.
ErrorCapture::ErrorCapture(ParseErrors& errors) : previous_(t_errors) {
  install_error_handlers();
  t_errors = &errors;
}

ErrorCapture::~ErrorCapture() { t_errors = previous_; }

}  // namespace tavrel::xml
