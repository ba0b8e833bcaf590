// What the program reads of the input book itself, on arbitrary members: the
// container, the package, its first page, its navigation document and NCX,
// and the spine's pages. The input is cut at each "\n--\n" into the members
// META-INF/container.xml, content.opf, p1.xhtml, nav.xhtml, toc.ncx and
// p2.xhtml; whatever they hold, reading them must neither crash nor write a
// language tag that is not well-formed, nor plan a target past the ids.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "contents/book_navigation.h"
#include "input/epub_package.h"
#include "input/language_tag.h"
#include "support/memory_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kNames[] = {
      "META-INF/container.xml", "content.opf", "p1.xhtml", "nav.xhtml", "toc.ncx", "p2.xhtml"};
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<tavrel::testing::MemoryMember> members;
  for (const char* name : kNames) {
    const std::size_t cut = rest.find("\n--\n");
    members.emplace_back(name, std::string(rest.substr(0, cut)));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 4);
  }
  tavrel::input::InputBook book(
      std::make_unique<tavrel::testing::MemoryArchive>(std::move(members)));
  const auto read = tavrel::input::read_epub_package(book);
  if (!read || !*read) return 0;
  const tavrel::input::EpubPackage& package = **read;
  const auto language = tavrel::input::epub_language(package, book);
  if (language.language && !tavrel::input::is_well_formed_language_tag(*language.language))
    std::abort();
  const auto navigation = tavrel::contents::plan_book_navigation(package, book);
  if (!navigation) return 0;
  for (const auto& layout : navigation->layouts) {
    if (layout.positions.size() != navigation->entries.size()) std::abort();
    for (const auto& position : layout.positions)
      if (position && *position >= layout.expected_ids) std::abort();
  }
  return 0;
}
