// An XML document read whole into a tree: for metadata.opf and the input
// book's container, package and navigation documents. libxml2 stays inside
// this module; nothing outside is fetched (no network, no external entities
// or DTDs), and nothing of libxml2's reaches standard error.
//
//   auto doc = XmlDocument::parse(text);
//   if (!doc) return fail(std::move(doc.error()), "failed to parse ...");
//   for (XmlElement e = doc->root(); e; e = e.next_in(doc->root()))
//     if (e.local_name() == "reference") use(e.attribute("href"));
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavrel::xml {

inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// An element of an XmlDocument, valid while the document lives; false when
// there is none.
class XmlElement {
 public:
  XmlElement() = default;
  explicit operator bool() const { return node_ != nullptr; }

  std::string_view local_name() const;
  // The namespace name; empty for an element in no namespace.
  std::string_view namespace_uri() const;
  // The value of the attribute `local_name` in the namespace `ns` (empty: in
  // no namespace), its references replaced; nothing when there is none.
  std::optional<std::string> attribute(std::string_view local_name, std::string_view ns = {}) const;
  // The text of the element and everything in it.
  std::string text() const;

  XmlElement first_child() const;   // the first child element
  XmlElement next_sibling() const;  // the next sibling element
  // The element after this one in document order, depth first, inside
  // `root`; none after the last.
  XmlElement next_in(const XmlElement& root) const;

 private:
  friend class XmlDocument;
  explicit XmlElement(const void* node) : node_(node) {}
  const void* node_ = nullptr;  // an xmlNode of type element
};

class XmlDocument {
 public:
  // Parses `text` as namespaced XML. Fails with
  // "libxml2 could not parse XML: {the parser's first error}".
  [[nodiscard]] static Result<XmlDocument> parse(std::string_view text);

  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;
  ~XmlDocument();

  XmlElement root() const;

 private:
  struct Tree;
  explicit XmlDocument(std::unique_ptr<Tree> tree);
  std::unique_ptr<Tree> tree_;
};

}  // namespace tavrel::xml
