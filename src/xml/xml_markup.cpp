// An element of a document written out as markup for another one: the EPUB
// repair puts an SVG page into the XHTML page that wraps it.
#include <libxml/entities.h>
#include <libxml/tree.h>

#include <string>

#include "base/markup_escape.h"
#include "xml/document_tree.h"
#include "xml/xml_tree.h"

namespace tavrel::xml {
namespace {

// Entities within entities are followed no deeper than this.
constexpr int kMaxEntityDepth = 16;

class MarkupWriter {
 public:
  MarkupWriter(const xmlDoc* doc, std::size_t limit) : doc_(doc), limit_(limit) {}

  bool write_element(const xmlNode* element, bool top) {
    out_ += '<';
    write_name(element->ns, element->name);
    if (top) {
      // Every namespace in scope, the element's own first.
      xmlNs** in_scope = xmlGetNsList(doc_, element);
      for (xmlNs** ns = in_scope; ns != nullptr && *ns != nullptr; ++ns) write_namespace(*ns);
      xmlFree(in_scope);
    } else {
      for (const xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next) write_namespace(ns);
    }
    for (const xmlAttr* a = element->properties; a != nullptr; a = a->next) {
      out_ += ' ';
      write_name(a->ns, a->name);
      out_ += "=\"";
      // The value with its character and entity references replaced.
      xmlChar* value = xmlNodeListGetString(element->doc, a->children, 1);
      out_ += escape_markup(text_of(value));
      xmlFree(value);
      out_ += '"';
    }
    if (element->children == nullptr) {
      out_ += "/>";
      return fits();
    }
    out_ += '>';
    if (!write_children(element->children, 0)) return false;
    out_ += "</";
    write_name(element->ns, element->name);
    out_ += '>';
    return fits();
  }

  std::string take() { return std::move(out_); }

 private:
  bool write_children(const xmlNode* node, int depth) {
    for (; node != nullptr; node = node->next) {
      switch (node->type) {
        case XML_ELEMENT_NODE:
          if (!write_element(node, false)) return false;
          break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
          out_ += escape_markup(text_of(node->content));
          break;
        case XML_ENTITY_REF_NODE: {
          const xmlEntity* entity = xmlGetDocEntity(doc_, node->name);
          if (entity == nullptr || entity->etype != XML_INTERNAL_GENERAL_ENTITY) break;
          if (depth == kMaxEntityDepth) return false;
          if (!write_children(entity->children, depth + 1)) return false;
          break;
        }
        default:
          break;
      }
      if (!fits()) return false;
    }
    return true;
  }

  void write_name(const xmlNs* ns, const xmlChar* name) {
    if (ns != nullptr && ns->prefix != nullptr) {
      out_ += text_of(ns->prefix);
      out_ += ':';
    }
    out_ += text_of(name);
  }

  void write_namespace(const xmlNs* ns) {
    // The xml prefix is bound by every document.
    if (ns->prefix != nullptr && text_of(ns->prefix) == "xml") return;
    out_ += " xmlns";
    if (ns->prefix != nullptr) {
      out_ += ':';
      out_ += text_of(ns->prefix);
    }
    out_ += "=\"";
    out_ += escape_markup(text_of(ns->href));
    out_ += '"';
  }

  bool fits() const { return out_.size() <= limit_; }

  const xmlDoc* doc_;
  std::size_t limit_;
  std::string out_;
};

}  // namespace

std::optional<std::string> XmlElement::markup(std::size_t limit) const {
  const auto* element = static_cast<const xmlNode*>(node_);
  MarkupWriter writer(element->doc, limit);
  if (!writer.write_element(element, true)) return std::nullopt;
  return writer.take();
}

}  // namespace tavrel::xml
