#include "book/package_metadata.h"

#include <fmt/format.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <array>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace tavrel::book {

struct PackageDocument::Tree {
  struct FreeDoc {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
  };
  std::unique_ptr<xmlDoc, FreeDoc> doc;
};

PackageDocument::PackageDocument(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {}
PackageDocument::PackageDocument(PackageDocument&&) noexcept = default;
PackageDocument& PackageDocument::operator=(PackageDocument&&) noexcept = default;
PackageDocument::~PackageDocument() = default;

namespace {

constexpr std::string_view kParseFailed = "failed to parse metadata.opf in HTMLZ as XML";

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
  return fail(Error(fmt::format("libxml2 could not parse XML: {}", description)),
              std::string(kParseFailed));
}

bool is_name(const xmlChar* name, std::string_view want) {
  return name != nullptr && std::string_view(reinterpret_cast<const char*>(name)) == want;
}

// An attribute of `element` that is in no namespace, by local name.
const xmlAttr* attribute_without_namespace(const xmlNode& element, std::string_view name) {
  for (const xmlAttr* a = element.properties; a != nullptr; a = a->next) {
    if (a->ns == nullptr && is_name(a->name, name)) return a;
  }
  return nullptr;
}

// The attribute's value with its character and entity references replaced.
std::string attribute_value(const xmlDoc* doc, const xmlAttr& attribute) {
  xmlChar* value = xmlNodeListGetString(const_cast<xmlDoc*>(doc), attribute.children, 1);
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

}  // namespace

Result<PackageDocument> parse_package_document(std::string_view metadata_opf) {
  if (metadata_opf.size() > static_cast<std::size_t>(INT_MAX)) {
    return parse_failure("document too large");
  }
  ParseErrors errors;
  const ErrorCapture capture(errors);
  std::unique_ptr<xmlParserCtxt, FreeParserCtxt> ctxt(xmlNewParserCtxt());
  if (ctxt == nullptr || ctxt->sax == nullptr) return parse_failure("out of memory");
  ctxt->sax->serror = collect_error;

  // NOTE: never XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_HUGE: the
  // package comes from the book, so no entity may reach outside and
  // libxml2's amplification limits must stay in force.
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, PackageDocument::Tree::FreeDoc> doc(
      xmlCtxtReadMemory(ctxt.get(), metadata_opf.data(), static_cast<int>(metadata_opf.size()),
                        nullptr, "UTF-8", kOptions));

  // A namespace error (an undeclared prefix) leaves the document built, so the
  // collected errors decide, not just the result. Other errors that are not
  // fatal pass, as for any XML reader that reads no external subset.
  if (errors.first_fatal) return parse_failure(*errors.first_fatal);
  if (!errors.generic.empty()) {
    std::string_view text = errors.generic;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.remove_suffix(1);
    return parse_failure(text);
  }
  if (doc == nullptr || !ctxt->wellFormed || !ctxt->nsWellFormed) {
    return parse_failure(errors.first_error.value_or("document is not well-formed"));
  }
  return PackageDocument(
      std::make_unique<PackageDocument::Tree>(PackageDocument::Tree{std::move(doc)}));
}

std::optional<std::string> find_cover_href(const PackageDocument& document) {
  const xmlDoc* doc = document.tree().doc.get();
  const xmlNode* node = xmlDocGetRootElement(const_cast<xmlDoc*>(doc));
  const xmlNode* const root = node;
  while (node != nullptr) {
    if (node->type == XML_ELEMENT_NODE && is_name(node->name, "reference")) {
      const xmlAttr* type = attribute_without_namespace(*node, "type");
      if (type != nullptr && attribute_value(doc, *type) == "cover") {
        const xmlAttr* href = attribute_without_namespace(*node, "href");
        if (href == nullptr) return std::nullopt;
        return attribute_value(doc, *href);
      }
    }
    // Depth first, each element before its children.
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
      node = node->children;
      continue;
    }
    while (node != nullptr && node != root && node->next == nullptr) node = node->parent;
    if (node == nullptr || node == root) break;
    node = node->next;
  }
  return std::nullopt;
}

Result<Cover> load_cover(std::string_view metadata_opf, htmlz::HtmlzFiles& files) {
  auto document = parse_package_document(metadata_opf);
  if (!document) return fail(std::move(document.error()));
  std::optional<std::string> cover_href = find_cover_href(*document);
  // Naming no cover is a success with both fields empty, and the archive is not read.
  if (!cover_href) return Cover{};

  auto content = files.read_file(*cover_href);
  if (!content) return fail(std::move(content.error()));
  // The read itself worked, but the optional inside is empty: a named cover must exist.
  if (!content->has_value()) return fail(fmt::format("{} not found in HTMLZ", *cover_href));
  return Cover{std::move(cover_href), std::move(**content)};
}

}  // namespace tavrel::book
