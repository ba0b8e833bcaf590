// The two XML documents of an EPUB that say where its pages are:
// META-INF/container.xml, which names the package document, and the package
// document (the OPF), whose manifest lists the files and whose spine orders
// the pages. Read and changed here for the repaired copy that Calibre is
// given, over the tree of xml/xml_tree.h.
//
//   auto opf = PackageXml::parse(opf_text);
//   for (const ManifestItem& item : opf->manifest()) ...
//   opf->add_item({"tavrel-page-1", "images/tavrel-page-1.xhtml", "application/xhtml+xml"});
//   opf->set_spine({"tavrel-page-1", "c2"});
//   std::string changed = opf->text();
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tavrel::input {

struct ManifestItem {
  std::string id;
  std::string href;  // as written: a URL relative to the package document
  std::string media_type;
};

class PackageXml {
 public:
  // Fails with libxml2's last message when `text` is not well-formed XML; a
  // namespace error passes, as Calibre lets it.
  [[nodiscard]] static Result<PackageXml> parse(std::string_view text);
  PackageXml(PackageXml&&) noexcept;
  PackageXml& operator=(PackageXml&&) noexcept;
  ~PackageXml();

  // The items of the manifest, in document order.
  std::vector<ManifestItem> manifest() const;
  // The idref of each itemref of the spine, in order.
  std::vector<std::string> spine() const;
  // The text of the metadata's first title, and of each creator, in order,
  // with white space collapsed.
  std::string title() const;
  std::vector<std::string> creators() const;

  void add_item(const ManifestItem& item);
  // Points the spine's itemrefs at the items `idrefs` names, in order, each
  // one that differs from its idref (as spine() reads them).
  void set_spine(const std::vector<std::string>& idrefs);
  // The document as UTF-8 text, with the changes.
  std::string text() const;

 private:
  struct Tree;
  explicit PackageXml(std::unique_ptr<Tree> tree);
  std::unique_ptr<Tree> tree_;
};

}  // namespace tavrel::input
