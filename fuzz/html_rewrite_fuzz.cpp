// The HTML rewriter on arbitrary bytes, three ways:
// - rules whose selectors never match: the output is the input, byte for byte;
// - rules that only insert markup (before, after, prepend) on common
//   elements: the input survives in order, so it is a subsequence of the
//   output;
// - the book's own rules over an in-memory archive: no crash, and an input
//   with no tag they could match comes out unchanged.
// A failure of the rewrite itself (a state that streaming cannot settle) is
// an allowed outcome of each.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "book/index_rewrite.h"
#include "book_archive.h"
#include "html/rewriter.h"

using namespace tavrel;

namespace {

bool is_subsequence(std::string_view needle, std::string_view haystack) {
  std::size_t at = 0;
  for (char c : haystack) {
    if (at < needle.size() && needle[at] == c) ++at;
  }
  return at == needle.size();
}

// Whether `text` has "<" followed by a letter that could begin one of the tag
// names the book's rules select (body, img, image, link), in any case.
bool may_hold_book_tag(std::string_view text) {
  for (std::size_t p = text.find('<'); p != std::string_view::npos; p = text.find('<', p + 1)) {
    if (p + 1 < text.size()) {
      const char c = static_cast<char>(text[p + 1] | 0x20);
      if (c == 'b' || c == 'i' || c == 'l') return true;
    }
  }
  return false;
}

void check_no_match(std::string_view input) {
  static const std::vector<html::Rule> rules = [] {
    std::vector<html::Rule> r;
    auto fail_if_called = [](html::Element&) -> Status {
      std::abort();
      return {};
    };
    r.push_back({R"(nosuchelement[x="y"])", fail_if_called});
    r.push_back({R"(img[data-never="matches"])", fail_if_called});
    return r;
  }();
  std::string out;
  auto status = html::rewrite(input, rules, out);
  if (status && out != input) std::abort();
}

void check_insertions(std::string_view input) {
  static const std::vector<html::Rule> rules = [] {
    std::vector<html::Rule> r;
    for (const char* name : {"p", "div", "a", "span", "body", "img", "svg", "math", "table",
                             "title", "script", "template", "select", "br", "foreignObject"}) {
      r.push_back({name, [](html::Element& e) -> Status {
                     e.before("<!--b-->");
                     e.after("<!--a-->");
                     if (e.can_have_content()) e.prepend("<i>p</i>");
                     (void)e.get_attribute("class");
                     (void)e.tag_name();
                     return {};
                   }});
    }
    return r;
  }();
  std::string out;
  auto status = html::rewrite(input, rules, out);
  if (status && !is_subsequence(input, out)) std::abort();
}

void check_book_rules(std::string_view input) {
  htmlz::HtmlzFiles files(fuzz::book_archive());
  const bool with_cover = !input.empty() && (input[0] & 1);
  std::optional<std::string> href, bytes;
  if (with_cover) {
    href = "cover.jpeg";
    bytes = "\xff\xd8\xff\xdb cover";
  }
  auto out = book::rewrite_index_html(input, files, href, bytes);
  if (out && !may_hold_book_tag(input) && *out != input) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_no_match(input);
  check_insertions(input);
  check_book_rules(input);
  return 0;
}
