// What XmlDocument holds, shared by the files of this folder: the libxml2
// document and the casts between our handles and its nodes.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string_view>

#include "xml/xml_tree.h"

namespace tavrel::xml {

struct FreeDoc {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, FreeDoc>;

struct XmlDocument::Tree {
  DocPtr doc;
};

inline std::string_view text_of(const xmlChar* text) {
  return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

inline const xmlChar* xml_chars(const std::string& text) {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}

// Takes a string libxml2 allocated, and frees it.
std::string take_string(xmlChar* text);

}  // namespace tavrel::xml
