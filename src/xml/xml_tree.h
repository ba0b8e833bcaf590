// An XML document read whole into a namespaced tree: metadata.opf, the input
// book's container, package and navigation documents, and the package that
// the repaired EPUB copy changes. This folder is the one place of libxml2;
// nothing outside the text is fetched (no network, no external entities or
// DTDs), and nothing of libxml2's reaches standard error.
//
//   auto doc = XmlDocument::parse(text);
//   if (!doc) return fail(std::move(doc.error()), "failed to parse ...");
//   for (XmlElement e = doc->root(); e; e = e.next_in(doc->root()))
//     if (e.local_name() == "reference") use(e.attribute("href"));
//   doc->set_attribute(doc->root(), "version", "3.0");
//   std::string text = doc->serialise();
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tavrel::xml {

inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// What fails a parse. Both fail on a fatal error (text that is not
// well-formed XML) and let through an entity that only an external subset,
// never read, would declare (as `xmllint --nonet` does).
enum class Strictness {
  // A namespace error (an undeclared prefix) and any message of libxml2's
  // outside the parser fail too, with "libxml2 could not parse XML: line N:
  // {the parser's first error}". For the documents the book rules read.
  kNamespaced,
  // Only what leaves libxml2 without a tree fails, with its last message as
  // it gave it; an element of an undeclared prefix keeps "prefix:name" as its
  // local name. For the EPUB repair, which must take the books Calibre takes.
  kWellFormed,
};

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
  // As attribute(local_name), but an attribute the element lacks takes the
  // default that the document's internal subset declares for it, as libxml2's
  // own lookup does (the EPUB repair has always read its package so).
  std::optional<std::string> attribute_or_default(std::string_view local_name) const;
  // The text of the element and everything in it.
  std::string text() const;
  // The element as XML markup that stands on its own, for another document:
  // the namespaces in scope declared on it, references to the document's
  // internal entities written as their text (others left out), comments and
  // processing instructions left out. Nothing when it comes to more than
  // `limit` bytes.
  std::optional<std::string> markup(std::size_t limit) const;

  XmlElement first_child() const;  // the first child element
  // The first child element called `local_name` in the namespace `ns`.
  XmlElement first_child_named(std::string_view ns, std::string_view local_name) const;
  XmlElement next_sibling() const;  // the next sibling element
  // The element after this one in document order, depth first, inside
  // `root`; none after the last.
  XmlElement next_in(const XmlElement& root) const;

 private:
  friend class XmlDocument;
  explicit XmlElement(const void* node) : node_(node) {}
  const void* node_ = nullptr;  // an xmlNode of type element
};

// An attribute of an element to be added, in no namespace.
struct XmlAttribute {
  std::string_view local_name;
  std::string_view value;
};

class XmlDocument {
 public:
  // Parses `text` as UTF-8 XML, whatever its declaration says.
  [[nodiscard]] static Result<XmlDocument> parse(std::string_view text,
                                                 Strictness strictness = Strictness::kNamespaced);

  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;
  ~XmlDocument();

  XmlElement root() const;

  // The changes take an element of this document (another's is left alone)
  // and need the document itself, not a const one, so that a tree read as
  // const stays as it was read.
  //
  // Appends to `parent` an element `local_name` in the parent's namespace
  // (and under its prefix) with `attributes`, in order; returns it, or none
  // when libxml2 could not make it.
  XmlElement append_child(const XmlElement& parent, std::string_view local_name,
                          const std::vector<XmlAttribute>& attributes);
  // Sets the attribute `local_name`, in no namespace, to `value`: added at the
  // end when the element has none, else replaced where it stands.
  void set_attribute(const XmlElement& element, std::string_view local_name,
                     std::string_view value);

  // The document as UTF-8 text, with an XML declaration that says so, as
  // libxml2 writes the tree (its own quotes, empty elements and line ends).
  std::string serialise() const;

 private:
  struct Tree;
  explicit XmlDocument(std::unique_ptr<Tree> tree);
  std::unique_ptr<Tree> tree_;
};

}  // namespace tavrel::xml
