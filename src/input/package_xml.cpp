/*
 * Holds an XML document as a tree and answers each question by walking that tree anew, so a change
 * made by add_item or set_spine is seen by the next read. The getters copy text out of the tree,
 * and text() serialises whatever it then holds. A document without the section asked for gives
 * empty results and takes no change rather than failing; only parse reports an error.
 */
#include "input/package_xml.h"

#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "xml/xml_tree.h"

namespace tavrel::input {
namespace {

// The repair takes what Calibre takes: namespaces are not checked, and each
// element is found by its local name alone, in any namespace.
constexpr xml::Strictness kStrictness = xml::Strictness::kWellFormed;

// The first child element of that local name.
xml::XmlElement child(const xml::XmlElement& parent, std::string_view name) {
  // An empty element may be passed as the parent, so lookups chain: without a metadata section,
  // title() finds no title and needs no check of its own.
  if (!parent) return {};
  for (xml::XmlElement e = parent.first_child(); e; e = e.next_sibling())
    if (e.local_name() == name) return e;
  return {};
}

std::string attribute(const xml::XmlElement& element, std::string_view name) {
  return element.attribute_or_default(name).value_or(std::string());
}

}  // namespace

struct PackageXml::Tree {
  xml::XmlDocument doc;

  xml::XmlElement section(std::string_view name) const { return child(doc.root(), name); }
};

PackageXml::PackageXml(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {}
// Defaulted here rather than in the header, because destroying the tree needs the complete Tree. A
// moved-from object has no tree and can only be assigned to or destroyed.
PackageXml::PackageXml(PackageXml&&) noexcept = default;
PackageXml& PackageXml::operator=(PackageXml&&) noexcept = default;
PackageXml::~PackageXml() = default;

Result<PackageXml> PackageXml::parse(std::string_view text) {
  auto doc = xml::XmlDocument::parse(text, kStrictness);
  if (!doc) return fail(std::move(doc.error()));
  return PackageXml(std::make_unique<Tree>(Tree{std::move(*doc)}));
}

std::vector<ManifestItem> PackageXml::manifest() const {
  std::vector<ManifestItem> items;
  const xml::XmlElement manifest = tree_->section("manifest");
  for (xml::XmlElement item = child(manifest, "item"); item; item = item.next_sibling()) {
    if (item.local_name() != "item") continue;
    items.push_back(
        {attribute(item, "id"), attribute(item, "href"), attribute(item, "media-type")});
  }
  return items;
}

std::vector<std::string> PackageXml::spine() const {
  std::vector<std::string> idrefs;
  const xml::XmlElement spine = tree_->section("spine");
  // An itemref without an idref still adds an empty string, so that entry n of the list stays
  // itemref n for set_spine.
  for (xml::XmlElement ref = child(spine, "itemref"); ref; ref = ref.next_sibling())
    if (ref.local_name() == "itemref") idrefs.push_back(attribute(ref, "idref"));
  return idrefs;
}

std::string PackageXml::title() const {
  const xml::XmlElement title = child(tree_->section("metadata"), "title");
  return title ? collapse_xml_space(title.text()) : std::string();
}

std::vector<std::string> PackageXml::creators() const {
  std::vector<std::string> creators;
  const xml::XmlElement metadata = tree_->section("metadata");
  for (xml::XmlElement e = child(metadata, "creator"); e; e = e.next_sibling()) {
    if (e.local_name() != "creator") continue;
    if (std::string name = collapse_xml_space(e.text()); !name.empty())
      creators.push_back(std::move(name));
  }
  return creators;
}

void PackageXml::add_item(const ManifestItem& item) {
  const xml::XmlElement manifest = tree_->section("manifest");
  if (!manifest) return;
  tree_->doc.append_child(manifest, "item",
                          {{"id", item.id}, {"href", item.href}, {"media-type", item.media_type}});
}

void PackageXml::set_spine(const std::vector<std::string>& idrefs) {
  std::size_t at = 0;
  const xml::XmlElement spine = tree_->section("spine");
  // Stops at the shorter of the two lists: itemrefs beyond the ids keep their idref, and surplus
  // ids are dropped. With itemrefs c1 and c2 and the ids page-1 and c2, only the first is
  // rewritten.
  for (xml::XmlElement ref = child(spine, "itemref"); ref && at < idrefs.size();
       ref = ref.next_sibling()) {
    if (ref.local_name() != "itemref") continue;
    const std::string& id = idrefs[at++];
    if (attribute(ref, "idref") != id) tree_->doc.set_attribute(ref, "idref", id);
  }
}

std::string PackageXml::text() const { return tree_->doc.serialise(); }

}  // namespace tavrel::input
