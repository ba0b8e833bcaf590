// The HTML rewriter on arbitrary bytes, three ways:
// - rules whose selectors never match: the output is the input, byte for byte;
// - rules that only insert markup (before, after, prepend) on common
//   elements: the input survives in order, so it is a subsequence of the
//   output;
// - the book's own rules over an in-memory archive: no crash, an input with
//   no tag comes out unchanged, the head text follows the leading
//   "<html><head>" once, and what they write, read again, holds none of the
//   book's scripts: no script element, no on* attribute, no srcdoc, no
//   refresh, no href or src that is a plain javascript: URL;
// - the table of contents: its markup holds no tag but its own whatever the
//   headings hold, and the rewrite gives every heading the id its link names.
// A failure of the rewrite itself (a state that streaming cannot settle) is
// an allowed outcome of each.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "book_archive.h"
#include "contents/table_of_contents.h"
#include "html/content_tracker.h"
#include "html/rewriter.h"
#include "html/tokenizer.h"
#include "rewrite/index_rewrite.h"
#include "support/rewrite_in_memory.h"

using namespace tavrel;

namespace {

bool is_subsequence(std::string_view needle, std::string_view haystack) {
  std::size_t at = 0;
  for (char c : haystack) {
    if (at < needle.size() && needle[at] == c) ++at;
  }
  return at == needle.size();
}

constexpr std::string_view kHead = "<!--head-->";

std::size_t occurrences(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string_view::npos; p = text.find(what, p + 1))
    ++n;
  return n;
}

// Whether `text` has "<" followed by a letter: a tag that the book's rules
// could see (the script rules see every element).
bool may_hold_book_tag(std::string_view text) {
  for (std::size_t p = text.find('<'); p != std::string_view::npos; p = text.find('<', p + 1)) {
    if (p + 1 < text.size()) {
      const char c = static_cast<char>(text[p + 1] | 0x20);
      if (c >= 'a' && c <= 'z') return true;
    }
  }
  return false;
}

// Written out, with no reference: the browser leaves out leading spaces and
// control characters, and tabs and line breaks anywhere (NUL is U+FFFD to it).
bool is_plain_script_url(std::string_view value) {
  std::string kept;
  for (const char c : value) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (kept.empty() && c != '\0' && static_cast<unsigned char>(c) <= 0x20) continue;
    kept += static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
  }
  return kept.starts_with("javascript:");
}

// Reads `document` as the browser would and aborts at a script of the book
// that the rewrite left. A document the tracker cannot follow is not read on.
void check_no_book_scripts(std::string_view document) {
  html::Tokenizer tokenizer(document);
  html::ContentTracker tracker;
  html::Token token;
  for (tokenizer.next(token); token.kind != html::TokenKind::EndOfInput; tokenizer.next(token)) {
    if (token.kind == html::TokenKind::EndTag) {
      if (!tracker.end_tag(document, token)) return;
      tokenizer.set_cdata_allowed(tracker.cdata_allowed());
      continue;
    }
    if (token.kind != html::TokenKind::StartTag) continue;
    auto effect = tracker.start_tag(document, token);
    if (!effect) return;
    tokenizer.set_text_state(effect->text_state);
    tokenizer.set_cdata_allowed(tracker.cdata_allowed());
    const std::string_view name = token.name.in(document);
    if (equals_ignoring_case(name, "script")) std::abort();
    for (std::size_t i = 0; i < token.attributes.size(); ++i) {
      const html::Attribute& a = token.attributes[i];
      const std::string_view attribute = a.name.in(document);
      const std::string_view value = a.unquoted_value(document);
      // The browser reads the first of duplicates.
      bool repeated = false;
      for (std::size_t j = 0; j < i && !repeated; ++j)
        repeated = equals_ignoring_case(token.attributes[j].name.in(document), attribute);
      if (repeated) continue;
      if (attribute.size() > 2 && (attribute[0] | 0x20) == 'o' && (attribute[1] | 0x20) == 'n')
        std::abort();
      if (equals_ignoring_case(attribute, "srcdoc")) std::abort();
      if ((equals_ignoring_case(attribute, "href") || equals_ignoring_case(attribute, "src")) &&
          is_plain_script_url(value))
        std::abort();
      if (equals_ignoring_case(name, "meta") && equals_ignoring_case(attribute, "http-equiv") &&
          equals_ignoring_case(value, "refresh"))
        std::abort();
    }
  }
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
  const bool with_cover = !input.empty() && (input[0] & 1);
  std::optional<std::string> href, bytes;
  if (with_cover) {
    href = "cover.jpeg";
    bytes = "\xff\xd8\xff\xdb cover";
  }
  {
    // Without a head text, the head rule changes nothing.
    archive::HtmlzFiles files(fuzz::book_archive());
    auto out = testing::rewrite_index_html(input, files, href, bytes);
    if (out && !may_hold_book_tag(input) && *out != input) std::abort();
    if (out) check_no_book_scripts(*out);
  }
  constexpr std::string_view kStart = "<html><head>";
  if (!input.starts_with(kStart)) return;
  archive::HtmlzFiles files(fuzz::book_archive());
  auto out = testing::rewrite_index_html(input, files, href, bytes, false, kHead);
  // No further copy of the head (an element removed may take one along).
  if (out && (!out->starts_with(std::string(kStart) + std::string(kHead)) ||
              occurrences(*out, kHead) > occurrences(input, kHead) + 1))
    std::abort();
}

// Whether `nav` consists of the nav's own tags and text without "<", its
// label's id `label_id`.
bool only_nav_tags(std::string_view nav, const std::string& label_id) {
  const std::string nav_tag = "<nav class=\"tavrel-toc\" aria-labelledby=\"" + label_id + "\">";
  const std::string summary = "<summary id=\"" + label_id + "\" lang=\"en\">Contents</summary>";
  const std::string_view tags[] = {nav_tag, "<details open>", summary, "</details>", "</nav>",
                                   "<ol>",  "</ol>",          "<li>",  "</li>",      "</a>"};
  for (std::size_t p = nav.find('<'); p != std::string_view::npos; p = nav.find('<', p)) {
    const std::string_view rest = nav.substr(p);
    std::size_t length = 0;
    for (std::string_view tag : tags) {
      if (rest.starts_with(tag)) length = tag.size();
    }
    if (length == 0 && rest.starts_with("<a href=\"#")) {
      const std::size_t quote = rest.find('"', 9);
      if (quote == std::string_view::npos || rest.substr(quote, 2) != "\">") return false;
      length = quote + 2;
    }
    if (length == 0) return false;
    p += length;
  }
  return true;
}

void check_contents(std::string_view input) {
  auto contents = testing::headings_of(input);
  if (!contents) return;
  if (!contents->label_id.starts_with("tavrel-toc-label") ||
      !only_nav_tags(contents::nav_markup(*contents), contents->label_id))
    std::abort();
  archive::HtmlzFiles files(fuzz::book_archive());
  auto out = testing::rewrite_index_html(input, files, std::nullopt, std::nullopt, true);
  if (!out) return;
  for (const contents::Heading& h : contents->headings) {
    // The attribute keeps its name as written (ID=, Id=).
    if (h.listed && h.id_given && out->find("=\"" + h.id + "\"") == std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_no_match(input);
  check_insertions(input);
  check_book_rules(input);
  check_contents(input);
  return 0;
}
