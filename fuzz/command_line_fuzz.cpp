// The command-line parser on arbitrary arguments: it ends in exactly one of a
// filled record, a help or version text, or a usage error in its one layout,
// and no byte of an argument reaches a message unless it is printable text.
// A record's page settings, which go into the page's <style> element, hold
// nothing that could end it, their rule or their declaration.
// The input is the arguments, each ended by a NUL; its first byte sets the
// help's width.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "cli/options.h"
#include "convert/convert.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

constexpr std::string_view kUsageEnd =
    "\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>...\n\nFor more information, try '--help'.\n";

// Valid UTF-8 whose only control character is the line feed.
bool is_printable_text(std::string_view text) {
  if (!tavrel::is_valid_utf8(text)) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t width = 20 + data[0];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> arguments;
  std::size_t start = 0;
  for (std::size_t end; (end = input.find('\0', start)) != std::string_view::npos; start = end + 1)
    arguments.emplace_back(input.substr(start, end - start));

  std::string out, err;
  const tavrel::ParseOutcome outcome = tavrel::parse_command_line(arguments, out, err, width);
  if (outcome.line) {
    require(outcome.exit_status == 0 && out.empty() && err.empty());
    // The books are the run's, each conversion's own path set only when it runs.
    require(!outcome.line->batch.books.empty());
    require(outcome.line->conversion.ebook_path.empty());
    const tavrel::output::PageSettings& page = outcome.line->conversion.page;
    for (const std::string* value :
         {&page.base_font_size, &page.base_font_family, &page.monospace_font_family,
          &page.min_font_size, &page.max_width, &page.min_line_height,
          &page.inside_margin_when_wide, &page.inside_margin_when_narrow}) {
      require(value->find_first_of(";{}<") == std::string::npos);
    }
    for (const auto* colour : {&page.outside_bgcolor, &page.inside_bgcolor})
      require(!*colour || (*colour)->find_first_of(";{}<") == std::string::npos);
  } else if (outcome.exit_status == 0) {
    require(err.empty());
    require(out.starts_with("tavrel ") || out.starts_with("Convert an ebook"));
  } else {
    require(outcome.exit_status == 2 && out.empty());
    require(err.starts_with("error: ") && err.ends_with(kUsageEnd));
    require(is_printable_text(err));
  }
  return 0;
}
