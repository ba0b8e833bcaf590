// The one thing the program takes from the book's OPF package document
// besides its text: the cover. The driver calls load_cover right after the
// required members are loaded and hands the result to the document rewrite.
//
//   auto cover = rewrite::load_cover(metadata_opf, files);
//   if (!cover) return fail(std::move(cover.error()));
//   // cover->cover_href and cover->cover_bytes are both set or both empty.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "archive/htmlz_files.h"
#include "base/error.h"
#include "xml/xml_tree.h"

namespace tavrel::rewrite {

struct Cover {
  std::optional<std::string> cover_href;
  std::optional<std::string> cover_bytes;
};

// A parsed package document.
class PackageDocument {
 public:
  explicit PackageDocument(xml::XmlDocument tree) : tree_(std::move(tree)) {}
  const xml::XmlDocument& tree() const { return tree_; }

 private:
  xml::XmlDocument tree_;
};

// Parses `metadata_opf` as namespaced XML, fetching nothing from outside
// (no network, no external entities or DTDs). Fails with
// "failed to parse metadata.opf in HTMLZ as XML" over
// "libxml2 could not parse XML: {the parser's first error}".
[[nodiscard]] Result<PackageDocument> parse_package_document(std::string_view metadata_opf);

// The no-namespace `href` of the first element, in document order, whose
// local name is "reference" and whose no-namespace `type` is exactly "cover";
// nothing when there is no such element or it has no `href`.
std::optional<std::string> find_cover_href(const PackageDocument& document);

// The cover that `metadata_opf` names, read from the archive. Fails with the
// parse error, "{cover_href} not found in HTMLZ", or the archive's error.
[[nodiscard]] Result<Cover> load_cover(std::string_view metadata_opf, archive::HtmlzFiles& files);

}  // namespace tavrel::rewrite
