#include <fmt/format.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <utility>

#include "xml/document_tree.h"
#include "xml/parse_errors.h"
#include "xml/xml_tree.h"

namespace tavrel::xml {
namespace {

struct FreeParserCtxt {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

Failure parse_failure(std::string_view description) {
  return fail(fmt::format("libxml2 could not parse XML: {}", description));
}

// A namespace error (an undeclared prefix) leaves the document built, so the
// collected errors decide, not just the result. Other errors that are not
// fatal pass, as for any XML reader that reads no external subset.
Status namespaced_outcome(const ParseErrors& errors, const xmlParserCtxt& ctxt, const DocPtr& doc) {
  if (errors.first_fatal) return parse_failure(*errors.first_fatal);
  if (!errors.generic.empty()) {
    std::string_view generic = errors.generic;
    while (!generic.empty() &&
           (generic.back() == '\n' || generic.back() == '\r' || generic.back() == ' '))
      generic.remove_suffix(1);
    return parse_failure(generic);
  }
  if (doc == nullptr || !ctxt.wellFormed || !ctxt.nsWellFormed) {
    return parse_failure(errors.first_error.value_or("document is not well-formed"));
  }
  if (xmlDocGetRootElement(doc.get()) == nullptr) return parse_failure("no root element");
  return {};
}

// libxml2 keeps a tree only when the text is well-formed; its last message
// is the one the EPUB repair has always given.
Status well_formed_outcome(const DocPtr& doc) {
  if (doc == nullptr) {
    const xmlError* last = xmlGetLastError();
    std::string error =
        last != nullptr && last->message != nullptr ? last->message : "not well-formed XML";
    while (!error.empty() && error.back() == '\n') error.pop_back();
    return fail(std::move(error));
  }
  if (xmlDocGetRootElement(doc.get()) == nullptr) return fail("no root element");
  return {};
}

}  // namespace

Result<XmlDocument> XmlDocument::parse(std::string_view text, Strictness strictness) {
  const bool namespaced = strictness == Strictness::kNamespaced;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    return namespaced ? parse_failure("document too large") : fail("document too large");
  }
  // NOTE: the repair's reader never gave libxml2 an empty text, and so had no
  // message of this parse for it.
  if (!namespaced && text.empty()) return fail("not well-formed XML");
  ParseErrors errors;
  const ErrorCapture capture(errors);
  std::unique_ptr<xmlParserCtxt, FreeParserCtxt> ctxt(xmlNewParserCtxt());
  if (ctxt == nullptr || ctxt->sax == nullptr) {
    if (!namespaced) return fail(std::move(well_formed_outcome(DocPtr()).error()));
    return parse_failure("out of memory");
  }
  ctxt->sax->serror = collect_error;

  // NOTE: never XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_HUGE: the
  // text comes from the book, so no entity may reach outside and libxml2's
  // amplification limits must stay in force.
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  DocPtr doc(xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), nullptr,
                               "UTF-8", kOptions));

  Status outcome = namespaced ? namespaced_outcome(errors, *ctxt, doc) : well_formed_outcome(doc);
  if (!outcome) return fail(std::move(outcome.error()));
  return XmlDocument(std::make_unique<Tree>(Tree{std::move(doc)}));
}

}  // namespace tavrel::xml
