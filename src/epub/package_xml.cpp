/*
 * Parses XML from memory with libxml2 and gives access to the package document of a book.
 * package_path finds that document's path in the container XML; PackageXml::parse then builds a
 * tree that the object owns. The readers walk this tree anew on each call and return copies, while
 * add_item and set_spine_item change it in place, so later reads and text() show the changes.
 * Elements are matched by local name alone, whatever their namespace prefix. A missing section
 * reads as empty and turns an edit into a no-op.
 */
#include "epub/package_xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <string_view>

namespace tavrel::epub {
namespace {

struct FreeDoc {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Empty functions rather than null: given a null handler, libxml2 goes back to its default one,
// which prints to standard error.
void ignore_generic(void*, const char*, ...) {}
void ignore_structured(void*, xmlError*) {}

// libxml2 says nothing on standard error while this lives; the handlers of
// the thread before it are put back after, so that no other reader of XML in
// the program loses its own.
class Silenced {
 public:
  // The initializers save the current handlers before the body replaces them, so nested instances
  // unwind like a stack.
  Silenced()
      : generic_(xmlGenericError),
        generic_context_(xmlGenericErrorContext),
        structured_(xmlStructuredError),
        structured_context_(xmlStructuredErrorContext) {
    xmlSetGenericErrorFunc(nullptr, ignore_generic);
    xmlSetStructuredErrorFunc(nullptr, ignore_structured);
  }
  ~Silenced() {
    xmlSetGenericErrorFunc(generic_context_, generic_);
    xmlSetStructuredErrorFunc(structured_context_, structured_);
  }
  // A copy would put the saved handlers back a second time, perhaps over ones installed since.
  Silenced(const Silenced&) = delete;
  Silenced& operator=(const Silenced&) = delete;

 private:
  xmlGenericErrorFunc generic_;
  void* generic_context_;
  xmlStructuredErrorFunc structured_;
  void* structured_context_;
};

std::unique_ptr<xmlDoc, FreeDoc> read_xml(std::string_view text, std::string* error) {
  // xmlReadMemory takes the length as an int, so a larger size would not survive the cast below.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    *error = "document too large";
    return nullptr;
  }
  const Silenced silenced;
  // NOTE: never XML_PARSE_NOENT or XML_PARSE_DTDLOAD: the documents come from
  // the book, so no entity may reach outside.
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  // The encoding passed here takes precedence over the one the document declares, so the bytes are
  // read as UTF-8 whatever the XML declaration says.
  std::unique_ptr<xmlDoc, FreeDoc> doc(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kOptions));
  if (doc == nullptr) {
    // The error record belongs to libxml2, so its message is copied out at once. Its messages
    // usually end in a newline, which is cut so that the text fits inside a longer error.
    const xmlError* last = xmlGetLastError();
    *error = last != nullptr && last->message != nullptr ? last->message : "not well-formed XML";
    while (!error->empty() && error->back() == '\n') error->pop_back();
  }
  return doc;
}

bool is_named(const xmlNode* node, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && node->name != nullptr &&
         std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

// An absent attribute and an empty one both give an empty string. Only attributes without a
// namespace count. The value from libxml2 is an allocated copy, hence the xmlFree.
std::string attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// Looks at direct children only, unlike find. A null parent gives null, so callers can chain
// lookups without a check in between.
const xmlNode* child(const xmlNode* parent, std::string_view name) {
  for (const xmlNode* n = parent == nullptr ? nullptr : parent->children; n != nullptr; n = n->next)
    if (is_named(n, name)) return n;
  return nullptr;
}

// The first element of that local name below `node`, depth first.
const xmlNode* find(const xmlNode* node, std::string_view name) {
  // Covers `node`, its later siblings and what lies below them; an element is tested before its
  // own children.
  for (const xmlNode* n = node; n != nullptr; n = n->next) {
    if (is_named(n, name)) return n;
    if (const xmlNode* below = find(n->children, name)) return below;
  }
  return nullptr;
}

}  // namespace

struct PackageXml::Tree {
  std::unique_ptr<xmlDoc, FreeDoc> doc;

  xmlNode* root() const { return xmlDocGetRootElement(doc.get()); }
  // The const_cast is sound because root() hands out a mutable node of a tree owned here; child
  // only adds the const. Null when the section is missing.
  xmlNode* section(std::string_view name) const {
    return const_cast<xmlNode*>(child(root(), name));
  }
};

std::optional<std::string> package_path(std::string_view container_xml) {
  std::string error;
  auto doc = read_xml(container_xml, &error);
  if (!doc) return std::nullopt;
  // The first rootfile in document order decides: if it has no full-path, the result is nothing,
  // even when a later one has a path.
  const xmlNode* rootfile = find(xmlDocGetRootElement(doc.get()), "rootfile");
  if (rootfile == nullptr) return std::nullopt;
  std::string path = attribute(rootfile, "full-path");
  if (path.empty()) return std::nullopt;
  return path;
}

// These members are defined below Tree because destroying a unique_ptr<Tree> needs the complete
// type. A moved-from object has no tree, and the methods use tree_ unchecked, so it may only be
// assigned to or destroyed.
PackageXml::PackageXml(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {}
PackageXml::PackageXml(PackageXml&&) noexcept = default;
PackageXml& PackageXml::operator=(PackageXml&&) noexcept = default;
PackageXml::~PackageXml() = default;

Result<PackageXml> PackageXml::parse(std::string_view text) {
  std::string error;
  auto doc = read_xml(text, &error);
  if (!doc) return fail(std::move(error));
  if (xmlDocGetRootElement(doc.get()) == nullptr) return fail("no root element");
  return PackageXml(std::make_unique<Tree>(Tree{std::move(doc)}));
}

// Items come in document order, and one that lacks an attribute is kept with an empty string in
// its place.
std::vector<ManifestItem> PackageXml::manifest() const {
  std::vector<ManifestItem> items;
  const xmlNode* manifest = child(tree_->root(), "manifest");
  for (const xmlNode* item = manifest == nullptr ? nullptr : manifest->children; item != nullptr;
       item = item->next) {
    if (!is_named(item, "item")) continue;
    items.push_back(
        {attribute(item, "id"), attribute(item, "href"), attribute(item, "media-type")});
  }
  return items;
}

// An itemref without an idref still adds an empty entry. Positions in this list therefore match
// the index that set_spine_item counts; skipping such entries here would make edits land on the
// wrong page.
std::vector<std::string> PackageXml::spine() const {
  std::vector<std::string> idrefs;
  if (const xmlNode* spine = child(tree_->root(), "spine")) {
    for (const xmlNode* ref = spine->children; ref != nullptr; ref = ref->next)
      if (is_named(ref, "itemref")) idrefs.push_back(attribute(ref, "idref"));
  }
  return idrefs;
}

namespace {

// An element's text, its runs of white space made one space, trimmed.
std::string collapsed_text(const xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  if (content == nullptr) return {};
  std::string out;
  bool space = false;
  for (const xmlChar* p = content; *p != 0; ++p) {
    const char c = static_cast<char>(*p);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // A space is only noted here and written when a further character follows, so trailing white
      // space vanishes; leading white space is dropped because `out` is still empty. "  A \n B "
      // becomes "A B".
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  xmlFree(content);
  return out;
}

}  // namespace

// The first title element is final, even when its text is empty.
std::string PackageXml::title() const {
  const xmlNode* metadata = child(tree_->root(), "metadata");
  for (const xmlNode* n = metadata == nullptr ? nullptr : metadata->children; n != nullptr;
       n = n->next)
    if (is_named(n, "title")) return collapsed_text(n);
  return {};
}

std::vector<std::string> PackageXml::creators() const {
  std::vector<std::string> creators;
  const xmlNode* metadata = child(tree_->root(), "metadata");
  for (const xmlNode* n = metadata == nullptr ? nullptr : metadata->children; n != nullptr;
       n = n->next) {
    if (!is_named(n, "creator")) continue;
    if (std::string name = collapsed_text(n); !name.empty()) creators.push_back(std::move(name));
  }
  return creators;
}

// Appends the item as the last child of the manifest, in the manifest's namespace so that it is
// written like its siblings. Ids are not compared with existing ones: the caller must choose an
// unused one.
void PackageXml::add_item(const ManifestItem& item) {
  xmlNode* manifest = tree_->section("manifest");
  if (manifest == nullptr) return;
  xmlNode* node =
      xmlNewChild(manifest, manifest->ns, reinterpret_cast<const xmlChar*>("item"), nullptr);
  if (node == nullptr) return;
  const auto set = [node](const char* name, const std::string& value) {
    // xmlSetProp takes plain text and the serializer escapes it, so values must not be escaped
    // beforehand.
    xmlSetProp(node, reinterpret_cast<const xmlChar*>(name),
               reinterpret_cast<const xmlChar*>(value.c_str()));
  };
  set("id", item.id);
  set("href", item.href);
  set("media-type", item.media_type);
}

void PackageXml::set_spine_item(std::size_t index, const std::string& id) {
  xmlNode* spine = tree_->section("spine");
  std::size_t at = 0;
  for (xmlNode* ref = spine == nullptr ? nullptr : spine->children; ref != nullptr;
       ref = ref->next) {
    if (!is_named(ref, "itemref")) continue;
    // Only itemref elements advance the count, not the text or comments between them. An index
    // past the last one changes nothing. The element's other attributes stay as they were.
    if (at++ == index) {
      xmlSetProp(ref, reinterpret_cast<const xmlChar*>("idref"),
                 reinterpret_cast<const xmlChar*>(id.c_str()));
      return;
    }
  }
}

std::string PackageXml::text() const {
  xmlChar* out = nullptr;
  int size = 0;
  // libxml2 allocates the buffer and leaves it null on failure, which comes back as an empty
  // string.
  xmlDocDumpMemoryEnc(tree_->doc.get(), &out, &size, "UTF-8");
  std::string text =
      out == nullptr ? std::string()
                     : std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(size));
  xmlFree(out);
  return text;
}

}  // namespace tavrel::epub
