#include "output/reader_script.h"

#include "base/json_string.h"
#include "output/reader_script_text.h"

namespace tavrel::output {

std::string reader_script_text(std::string_view book_key) {
  // The build has checked that the script names it once.
  static constexpr std::string_view kKeyPlace = "TAVREL_BOOK_KEY";
  const std::size_t at = kReaderScriptText.find(kKeyPlace);
  std::string out(kReaderScriptText.substr(0, at));
  out += json_string_literal(book_key);
  out += kReaderScriptText.substr(at + kKeyPlace.size());
  return out;
}

}  // namespace tavrel::output
