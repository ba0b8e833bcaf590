// What libxml2 reports during one parse, on every channel it has: the parser
// context's own handler, the thread's structured and generic handlers (where
// messages without a parser context go, such as a failed allocation in the
// tree code) and the defaults that new threads inherit. Nothing of libxml2's
// reaches standard error; outside a parse it is dropped.
//
//   ParseErrors errors;
//   const ErrorCapture capture(errors);
//   ctxt->sax->serror = collect_error;
//   ... parse; errors.first_fatal ...
#pragma once

#include <libxml/xmlerror.h>

#include <optional>
#include <string>

namespace tavrel::xml {

struct ParseErrors {
  // The parser's first fatal error and its first other error, with their
  // lines. An error that is not fatal ends nothing: an entity that only an
  // external subset (never read) would declare is such an error, a namespace
  // error another, which the parser marks in the context.
  std::optional<std::string> first_fatal;
  std::optional<std::string> first_error;
  std::string generic;  // what came through the generic channel
};

// The structured handler of a parse, for its parser context.
void collect_error(void* user_data, xmlError* error);

// Collects libxml2's messages on this thread while it lives.
class ErrorCapture {
 public:
  explicit ErrorCapture(ParseErrors& errors);
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

 private:
  ParseErrors* previous_;
};

}  // namespace tavrel::xml
