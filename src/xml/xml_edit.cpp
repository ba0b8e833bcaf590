// The few changes the EPUB repair makes to a package, and the text it writes.
#include <libxml/tree.h>

#include <string>

#include "xml/document_tree.h"
#include "xml/xml_tree.h"

namespace tavrel::xml {

XmlElement XmlDocument::append_child(const XmlElement& parent, std::string_view local_name,
                                     const std::vector<XmlAttribute>& attributes) {
  auto* node = static_cast<xmlNode*>(const_cast<void*>(parent.node_));
  // An empty handle or an element of another document gives back none, before anything is changed.
  if (node == nullptr || node->doc != tree_->doc.get()) return XmlElement();
  const std::string name(local_name);
  xmlNode* child = xmlNewChild(node, node->ns, xml_chars(name), nullptr);
  if (child == nullptr) return XmlElement();
  const XmlElement added(child);
  // A name listed twice ends up with its later value, since set_attribute replaces what is there.
  for (const XmlAttribute& a : attributes) set_attribute(added, a.local_name, a.value);
  return added;
}

void XmlDocument::set_attribute(const XmlElement& element, std::string_view local_name,
                                std::string_view value) {
  auto* node = static_cast<xmlNode*>(const_cast<void*>(element.node_));
  if (node == nullptr || node->doc != tree_->doc.get()) return;
  // libxml2 reads up to a zero byte, which a view need not end in, so name and value are copied
  // into strings first.
  const std::string name(local_name);
  const std::string text(value);
  // Stored as text: a character such as & is escaped when written.
  xmlSetNsProp(node, nullptr, xml_chars(name), xml_chars(text));
}

std::string XmlDocument::serialise() const {
  xmlChar* out = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(tree_->doc.get(), &out, &size, "UTF-8");
  // A dump that fails leaves out null and gives an empty string; otherwise the bytes are copied by
  // their count before libxml2's buffer is freed.
  std::string text =
      out == nullptr ? std::string()
                     : std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(size));
  xmlFree(out);
  return text;
}

}  // namespace tavrel::xml
