// The stylesheet's resources on arbitrary valid UTF-8 (the program decodes
// style.css before it gets here): every url() found lies within the text, in
// order, from "url(" to ")"; each member name it resolves to is valid UTF-8
// and not empty; the inlining over a small archive and input book, with the
// fonts and without, does not crash, keeps the text valid UTF-8 and without
// a "</style", leaves it as it stands in a <style> element when it names
// none of their members and has no @font-face src, and gives its budget back.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "archive/member_url.h"
#include "base/ascii.h"
#include "base/byte_sink.h"
#include "base/utf8.h"
#include "css/font_sources.h"
#include "css/urls.h"
#include "output/sanitise.h"
#include "resources/stylesheet_resources.h"
#include "support/memory_archive.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view stylesheet(reinterpret_cast<const char*>(data), size);
  if (!is_valid_utf8(stylesheet)) return -1;  // keeps it out of the corpus

  std::size_t last_end = 0;
  bool names_a_member = false;
  for (const css::UrlReference& url : css::find_url_references(stylesheet)) {
    if (url.begin < last_end || url.end <= url.begin + 4 || url.end > stylesheet.size()) {
      std::abort();
    }
    if (ascii_lower(stylesheet.substr(url.begin, 4)) != "url(" || stylesheet[url.end - 1] != ')') {
      std::abort();
    }
    if (!is_valid_utf8(url.value)) std::abort();
    last_end = url.end;
    const archive::MemberUrl target = archive::resolve_member_url(url.value);
    if (target.kind == archive::MemberUrl::Kind::Member) {
      if (!is_valid_utf8(target.name) || target.name.empty()) {
        std::abort();
      }
      if (target.name == "a.png" || target.name == "f.ttf" || target.name == "OEBPS/b.woff2") {
        names_a_member = true;
      }
    }
  }

  // With the fonts (--inline-stylesheet-resources) and without.
  for (const bool fonts : {false, true}) {
    auto files = testing::memory_htmlz({{"a.png", "PNG"}, {"f.ttf", "TTF"}, {"x.webp", "W"}});
    input::InputBook input_book(std::make_unique<testing::MemoryArchive>(
        std::vector<testing::MemoryMember>{{"OEBPS/b.woff2", "WOFF2"}}));
    // A budget of a few bytes: the members are read again at each url().
    budget::MemberBudget budget(4);
    resources::StylesheetResources resources = resources::StylesheetResources::plan(
        stylesheet, files, input_book, budget, {.fonts = fonts});
    std::string inlined;
    StringSink sink(inlined);
    if (!resources.write(stylesheet, sink) || !is_valid_utf8(inlined)) std::abort();
    if (ascii_lower(inlined).find("</style") != std::string::npos) std::abort();
    std::string as_it_stands;
    output::append_style_text(as_it_stands, stylesheet);
    if (!names_a_member && css::font_source_lists(stylesheet).empty() && inlined != as_it_stands)
      std::abort();
    if (budget.taken() != 0) std::abort();
  }
  return 0;
}
