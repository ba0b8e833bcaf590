// What the input book says of itself when it is an EPUB: the package
// document that META-INF/container.xml names, with its language, its
// spine and its navigation documents. Calibre's
// HTMLZ keeps none of this (its metadata.opf says "en" for every book, and
// the merged index.html loses the pages' dir), so the driver reads it from
// the input book itself. Everything here is untrusted and read defensively:
// a book that is no EPUB, or a broken one, simply says nothing.
//
//   InputBook book = InputBook::of(std::move(file));
//   if (auto package = read_epub_package(book))
//     DocumentLanguage language = epub_language(*package, book);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "input/document_language.h"
#include "input/input_book.h"
#include "xml/xml_tree.h"

namespace tavrel::input {

// A dc:identifier of the package.
struct BookIdentifier {
  std::string text;                   // as written
  std::optional<std::string> scheme;  // its opf:scheme (EPUB 2), as written
  bool unique = false;                // the one the package's unique-identifier names
};

struct EpubPackage {
  std::string path;                         // the package document's member name
  std::optional<std::string> language;      // the first dc:language, as written
  std::optional<std::string> xml_lang;      // the package element's xml:lang
  std::vector<BookIdentifier> identifiers;  // in order
  std::vector<std::string> spine;           // the member names of its documents, in order
  std::optional<std::string> nav;           // the EPUB 3 navigation document's member name
  std::optional<std::string> ncx;           // the NCX's member name (the spine's toc)
};

// The dc:identifiers of a package element (the input EPUB's, or Calibre's
// metadata.opf), in order.
std::vector<BookIdentifier> package_identifiers(const xml::XmlElement& package);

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
// else the package's xml:lang when that is one. Its direction, the way its
// text runs: Rtl when the language is written right to left (see
// language_direction), and for a book that declares no language, the dir
// that most of its spine's pages give their root element. What is not known
// stays empty: a language written left to right needs no dir.
DocumentLanguage epub_language(const EpubPackage& package, InputBook& book);

}  // namespace tavrel::input
