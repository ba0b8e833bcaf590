/*
 * Reads a libxml2 tree through XmlElement, a bare node pointer that owns nothing. Moving between
 * elements goes through element_from, which skips text, comments and other nodes, and yields an
 * empty element at the end of a sibling list. Names come back as views into the tree, while
 * attribute values and text are copied out by take_string. Names and moves follow the pointer
 * unchecked, so a caller tests the element first.
 */
#include "xml/xml_tree.h"

#include <libxml/tree.h>

#include <utility>

#include "xml/document_tree.h"

namespace tavrel::xml {
namespace {

const xmlNode* node_of(const void* node) { return static_cast<const xmlNode*>(node); }

// The first element among `node` and its following siblings.
const xmlNode* element_from(const xmlNode* node) {
  while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

}  // namespace

std::string take_string(xmlChar* text) {
  if (text == nullptr) return {};
  std::string out(reinterpret_cast<const char*>(text));
  xmlFree(text);
  return out;
}

std::string_view XmlElement::local_name() const { return text_of(node_of(node_)->name); }

std::string_view XmlElement::namespace_uri() const {
  const xmlNs* ns = node_of(node_)->ns;
  return ns == nullptr ? std::string_view() : text_of(ns->href);
}

std::optional<std::string> XmlElement::attribute(std::string_view local_name,
                                                 std::string_view ns) const {
  const xmlNode* node = node_of(node_);
  for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
    if (text_of(a->name) != local_name) continue;
    // Either both sides have a namespace or neither has: asked for href in no namespace, an
    // xlink:href is skipped here, before the URIs are compared.
    if ((a->ns == nullptr) != ns.empty()) continue;
    if (a->ns != nullptr && text_of(a->ns->href) != ns) continue;
    // The value with its character and entity references replaced.
    return take_string(xmlNodeListGetString(node->doc, a->children, 1));
  }
  return std::nullopt;
}

std::optional<std::string> XmlElement::attribute_or_default(std::string_view local_name) const {
  const std::string name(local_name);
  // Unlike the walk over properties in attribute(), this lookup also consults the DTD's declared
  // defaults.
  xmlChar* value = xmlGetNoNsProp(node_of(node_), xml_chars(name));
  if (value == nullptr) return std::nullopt;
  return take_string(value);
}

std::string XmlElement::text() const { return take_string(xmlNodeGetContent(node_of(node_))); }

XmlElement XmlElement::first_child() const {
  return XmlElement(element_from(node_of(node_)->children));
}

XmlElement XmlElement::first_child_named(std::string_view ns, std::string_view local_name) const {
  for (XmlElement e = first_child(); e; e = e.next_sibling())
    if (e.local_name() == local_name && e.namespace_uri() == ns) return e;
  return {};
}

XmlElement XmlElement::next_sibling() const {
  return XmlElement(element_from(node_of(node_)->next));
}

XmlElement XmlElement::next_in(const XmlElement& root) const {
  if (XmlElement child = first_child()) return child;
  // Without a child, climb until some ancestor has a later sibling. In a(b(c), d) with root a, c
  // has none, so b is tried and gives d; from d the climb reaches a and stops, before a's own
  // siblings are looked at.
  for (const xmlNode* node = node_of(node_); node != nullptr && node != root.node_;
       node = node->parent) {
    if (const xmlNode* next = element_from(node->next)) return XmlElement(next);
  }
  return XmlElement();
}

// These members are defined here because destroying the unique_ptr needs the complete Tree, which
// the header only declares.
XmlDocument::XmlDocument(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {}
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

XmlElement XmlDocument::root() const { return XmlElement(xmlDocGetRootElement(tree_->doc.get())); }

}  // namespace tavrel::xml
