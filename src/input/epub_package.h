// What the input book says of itself when it is an EPUB: the package
// document that META-INF/container.xml names, with its language, its
// reading direction, its spine and its navigation documents. Calibre's
// HTMLZ keeps none of this (its metadata.opf says "en" for every book, and
// the merged index.html loses the pages' dir), so the driver reads it from
// the input book itself. Everything here is untrusted and read defensively:
// a book that is no EPUB, or a broken one, simply says nothing.
//
//   InputBook book = InputBook::of(std::move(file));
//   if (auto package = read_epub_package(book))
//     DocumentLanguage language = epub_language(*package, book);
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "input/document_language.h"
#include "input/input_book.h"
#include "xml/xml_tree.h"

namespace tavrel::input {

struct EpubPackage {
  std::string path;                                       // the package document's member name
  std::optional<std::string> language;                    // the first dc:language, as written
  std::optional<std::string> xml_lang;                    // the package element's xml:lang
  std::optional<std::string> page_progression_direction;  // the spine's
  std::vector<std::string> spine;  // the member names of its documents, in order
  std::optional<std::string> nav;  // the EPUB 3 navigation document's member name
  std::optional<std::string> ncx;  // the NCX's member name (the spine's toc)
  // The book's own identifier (see package_identifier).
  std::optional<std::string> identifier;
};

// The dc:identifier that the package element's unique-identifier names, else
// its first, trimmed of white space; nothing when there is none but empty
// ones. `skip_schemes` are opf:scheme values whose identifiers do not count
// (compared without regard to ASCII case).
std::optional<std::string> package_identifier(
    const xml::XmlElement& package, std::initializer_list<std::string_view> skip_schemes = {});

// The member `name` of `book` parsed as XML; nothing when it is absent,
// larger than kMaxDescriptionSize or no namespaced XML.
std::optional<xml::XmlDocument> read_book_xml(InputBook& book, std::string_view name);

// The package that Calibre converts (see package_path), or nothing when the
// book has none that can be read. Fails when its container or its package
// document is larger than kMaxDescriptionSize.
[[nodiscard]] Result<std::optional<EpubPackage>> read_epub_package(InputBook& book);

// The member a reference in the member `base` names ("#fragment" cut off,
// see resolve_member_url), with the fragment as written; nothing when it
// names no member.
struct MemberTarget {
  std::string name;
  std::string fragment;  // without its "#", as written
};
std::optional<MemberTarget> resolve_reference(std::string_view base, std::string_view href);

// The book's language: the first dc:language when it is a well-formed tag,
// else the package's xml:lang when that is one. Its direction: the spine's
// page-progression-direction, else the dir of the first spine document's
// root element. What is not known stays empty.
DocumentLanguage epub_language(const EpubPackage& package, InputBook& book);

}  // namespace tavrel::input
