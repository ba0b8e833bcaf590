#include "xml/xml_tree.h"

#include <fmt/format.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <array>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace tavrel::xml {

struct XmlDocument::Tree {
  struct FreeDoc {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
  };
  std::unique_ptr<xmlDoc, FreeDoc> doc;
};

namespace {

struct FreeParserCtxt {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// What libxml2 reported during one parse.
struct ParseErrors {
  // The parser's first fatal error and its first other error, with their
  // lines. An error that is not fatal ends nothing: an entity that only an
  // external subset (never read) would declare is such an error, a namespace
  // error another, which the parser marks in the context.
  std::optional<std::string> first_fatal;
  std::optional<std::string> first_error;
  std::string generic;  // what came through the generic channel
};

// The parse running on this thread, or null. Every channel of libxml2 leads
// here: the parser context's own handler, the thread's structured and generic
// handlers (where messages without a parser context go, such as a failed
// allocation in the tree code) and the defaults that new threads inherit.
// Nothing of libxml2's reaches standard error; outside a parse it is dropped.
thread_local ParseErrors* t_errors = nullptr;

std::string describe(const xmlError& error) {
  std::string_view text = error.message != nullptr ? error.message : "unknown error";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (error.line > 0) return fmt::format("line {}: {}", error.line, text);
  return std::string(text);
}

void collect_error(void* /*user_data*/, xmlError* error) {
  if (t_errors == nullptr || error == nullptr || error->level < XML_ERR_ERROR) return;
  std::optional<std::string>& first =
      error->level == XML_ERR_FATAL ? t_errors->first_fatal : t_errors->first_error;
  if (!first) first = describe(*error);
}

void collect_generic(void* /*context*/, const char* format, ...) {
  if (t_errors == nullptr || format == nullptr) return;
  std::array<char, 512> buffer{};
  va_list arguments;
  va_start(arguments, format);
  const int n = std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
  va_end(arguments);
  if (n > 0 && t_errors->generic.size() < 4096) t_errors->generic += buffer.data();
}

// Points libxml2's handlers of the calling thread (and of threads to come)
// at the collectors, once per thread.
void install_error_handlers() {
  static const bool process_wide = [] {
    xmlInitParser();
    xmlThrDefSetGenericErrorFunc(nullptr, collect_generic);
    xmlThrDefSetStructuredErrorFunc(nullptr, collect_error);
    return true;
  }();
  (void)process_wide;
  thread_local const bool this_thread = [] {
    xmlSetGenericErrorFunc(nullptr, collect_generic);
    xmlSetStructuredErrorFunc(nullptr, collect_error);
    return true;
  }();
  (void)this_thread;
}

// Collects libxml2's messages on this thread while it lives.
class ErrorCapture {
 public:
  explicit ErrorCapture(ParseErrors& errors) : previous_(t_errors) {
    install_error_handlers();
    t_errors = &errors;
  }
  ~ErrorCapture() { t_errors = previous_; }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

 private:
  ParseErrors* previous_;
};

Failure parse_failure(std::string_view description) {
  return fail(fmt::format("libxml2 could not parse XML: {}", description));
}

const xmlNode* node_of(const void* node) { return static_cast<const xmlNode*>(node); }

std::string_view text_of(const xmlChar* text) {
  return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

// The first element among `node` and its following siblings.
const xmlNode* element_from(const xmlNode* node) {
  while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

}  // namespace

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
    if ((a->ns == nullptr) != ns.empty()) continue;
    if (a->ns != nullptr && text_of(a->ns->href) != ns) continue;
    // The value with its character and entity references replaced.
    xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
    if (value == nullptr) return std::string();
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
  }
  return std::nullopt;
}

std::string XmlElement::text() const {
  xmlChar* content = xmlNodeGetContent(node_of(node_));
  if (content == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return text;
}

XmlElement XmlElement::first_child() const {
  return XmlElement(element_from(node_of(node_)->children));
}

XmlElement XmlElement::next_sibling() const {
  return XmlElement(element_from(node_of(node_)->next));
}

XmlElement XmlElement::next_in(const XmlElement& root) const {
  if (XmlElement child = first_child()) return child;
  for (const xmlNode* node = node_of(node_); node != nullptr && node != root.node_;
       node = node->parent) {
    if (const xmlNode* next = element_from(node->next)) return XmlElement(next);
  }
  return XmlElement();
}

XmlDocument::XmlDocument(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {}
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

XmlElement XmlDocument::root() const { return XmlElement(xmlDocGetRootElement(tree_->doc.get())); }

Result<XmlDocument> XmlDocument::parse(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return parse_failure("document too large");
  ParseErrors errors;
  const ErrorCapture capture(errors);
  std::unique_ptr<xmlParserCtxt, FreeParserCtxt> ctxt(xmlNewParserCtxt());
  if (ctxt == nullptr || ctxt->sax == nullptr) return parse_failure("out of memory");
  ctxt->sax->serror = collect_error;

  // NOTE: never XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_HUGE: the
  // text comes from the book, so no entity may reach outside and libxml2's
  // amplification limits must stay in force.
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, Tree::FreeDoc> doc(xmlCtxtReadMemory(
      ctxt.get(), text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kOptions));

  // A namespace error (an undeclared prefix) leaves the document built, so the
  // collected errors decide, not just the result. Other errors that are not
  // fatal pass, as for any XML reader that reads no external subset.
  if (errors.first_fatal) return parse_failure(*errors.first_fatal);
  if (!errors.generic.empty()) {
    std::string_view generic = errors.generic;
    while (!generic.empty() &&
           (generic.back() == '\n' || generic.back() == '\r' || generic.back() == ' '))
      generic.remove_suffix(1);
    return parse_failure(generic);
  }
  if (doc == nullptr || !ctxt->wellFormed || !ctxt->nsWellFormed) {
    return parse_failure(errors.first_error.value_or("document is not well-formed"));
  }
  if (xmlDocGetRootElement(doc.get()) == nullptr) return parse_failure("no root element");
  return XmlDocument(std::make_unique<Tree>(Tree{std::move(doc)}));
}

}  // namespace tavrel::xml
