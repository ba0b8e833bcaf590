#include "rewrite/script_rules.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "html/attribute_text.h"

namespace tavrel::rewrite {
namespace {

// What an attribute's value means to the rules, by its name.
enum class Meaning {
  None,
  EventHandler,    // on*, any name a browser gives a handler now or later
  Url,             // a URL that a click, a load or a submission follows
  AnimationValue,  // a value an SVG animation gives what it animates (an href among them)
  Values,          // a list of those
  AttributeName,   // what an SVG animation animates (an event handler among them)
  Srcdoc,
};

struct NamedMeaning {
  std::string_view name;
  Meaning meaning;
};

constexpr NamedMeaning kMeanings[] = {
    {"href", Meaning::Url},
    {"src", Meaning::Url},
    {"action", Meaning::Url},
    {"formaction", Meaning::Url},
    {"xlink:href", Meaning::Url},
    {"data", Meaning::Url},
    {"poster", Meaning::Url},
    {"background", Meaning::Url},
    {"cite", Meaning::Url},
    {"codebase", Meaning::Url},
    {"lowsrc", Meaning::Url},
    {"dynsrc", Meaning::Url},
    {"longdesc", Meaning::Url},
    {"usemap", Meaning::Url},
    {"manifest", Meaning::Url},
    {"icon", Meaning::Url},
    {"ping", Meaning::Url},
    {"profile", Meaning::Url},
    {"classid", Meaning::Url},
    {"archive", Meaning::Url},
    {"to", Meaning::AnimationValue},
    {"from", Meaning::AnimationValue},
    {"by", Meaning::AnimationValue},
    {"values", Meaning::Values},
    {"attributename", Meaning::AttributeName},
    {"srcdoc", Meaning::Srcdoc},
};

// Every element's every attribute comes here: the size and the first letter
// rule out nearly all names at once.
Meaning meaning_of(std::string_view name) {
  if (name.empty()) return Meaning::None;
  const char first = ascii_lower(name[0]);
  for (const NamedMeaning& named : kMeanings) {
    if (named.name.size() == name.size() && named.name[0] == first &&
        equals_ignoring_case(named.name, name))
      return named.meaning;
  }
  return Meaning::None;
}

bool is_one_of(std::string_view name, std::span<const std::string_view> names) {
  for (const std::string_view n : names)
    if (equals_ignoring_case(name, n)) return true;
  return false;
}

bool starts_with_on(std::string_view text) {
  return text.size() > 2 && (text[0] | 0x20) == 'o' && (text[1] | 0x20) == 'n';
}

// The scheme of the URL that a decoded value gives, in lower case, as the URL
// parser reads it: leading C0 controls and spaces are left out, tabs and
// line breaks anywhere; empty when there is none.
std::string url_scheme(std::string_view url) {
  std::size_t p = 0;
  while (p < url.size() && static_cast<unsigned char>(url[p]) <= 0x20) ++p;
  std::string scheme;
  for (; p < url.size(); ++p) {
    const char c = url[p];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') return scheme;
    const bool allowed =
        is_ascii_alpha(c) ||
        (!scheme.empty() && (is_ascii_digit(c) || c == '+' || c == '-' || c == '.'));
    // No scheme looked for is longer.
    if (!allowed || scheme.size() == 16) return {};
    scheme += ascii_lower(c);
  }
  return {};
}

// A raw value holds a scheme only with a colon, written or referred to.
bool may_hold_scheme(std::string_view raw) {
  return raw.find(':') != std::string_view::npos || raw.find('&') != std::string_view::npos;
}

bool is_script_url(std::string_view raw) {
  if (!may_hold_scheme(raw)) return false;
  const std::string scheme = url_scheme(html::decoded_for_checks(raw));
  return scheme == "javascript" || scheme == "vbscript";
}

bool lists_script_url(std::string_view raw) {
  if (!may_hold_scheme(raw)) return false;
  const std::string list = html::decoded_for_checks(raw);
  for (std::size_t begin = 0; begin <= list.size();) {
    const std::size_t end = std::min(list.find(';', begin), list.size());
    const std::string scheme = url_scheme(std::string_view(list).substr(begin, end - begin));
    if (scheme == "javascript" || scheme == "vbscript") return true;
    begin = end + 1;
  }
  return false;
}

// A data: URL of a document that can carry a script: HTML, XHTML, SVG or
// any XML.
bool is_script_document(std::string_view raw) {
  if (!may_hold_scheme(raw)) return false;
  const std::string url = html::decoded_for_checks(raw);
  if (url_scheme(url) != "data") return false;
  std::string type;
  for (std::size_t p = url.find(':') + 1; p < url.size() && url[p] != ';' && url[p] != ','; ++p) {
    if (url[p] != '\t' && url[p] != '\n' && url[p] != '\r' && url[p] != ' ')
      type += ascii_lower(url[p]);
  }
  return type == "text/html" || type.ends_with("/xml") || type.ends_with("+xml");
}

// Where a frame's or an object's document comes from.
bool is_document_source(std::string_view element, std::string_view attribute) {
  static constexpr std::string_view kFrames[] = {"iframe", "frame", "embed"};
  if (equals_ignoring_case(attribute, "src")) return is_one_of(element, kFrames);
  return equals_ignoring_case(attribute, "data") && equals_ignoring_case(element, "object");
}

}  // namespace

void ScriptRules::register_rules(std::vector<html::Rule>& rules) {
  const auto add = [&](std::string selector, html::ElementHandler handler) {
    html::Rule rule{std::move(selector), std::move(handler)};
    // Kept, the scripts are only counted, and a book the rewrite cannot
    // follow to its end converts as it is.
    rule.refusal_context = "cannot find every script of the book to drop it";
    rule.keeps_parsing_strict = !found_.kept;
    rules.push_back(std::move(rule));
  };
  // One rule for every element: it names the elements itself, which costs
  // less than a selector each.
  add("*", [this](html::Element& e) {
    const std::string_view tag = e.tag_name();
    if (equals_ignoring_case(tag, "script")) {
      script(e);
      return;
    }
    attributes(e);
    if (equals_ignoring_case(tag, "meta")) refresh(e);
  });
}

void ScriptRules::script(html::Element& script) {
  ++found_.script_elements;
  if (!found_.kept) script.remove();
}

void ScriptRules::attributes(html::Element& element) {
  const std::string_view tag = element.tag_name();
  const std::size_t count = element.attribute_count();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view name = element.attribute_name(i);
    const Meaning meaning = starts_with_on(name) ? Meaning::EventHandler : meaning_of(name);
    if (meaning == Meaning::None) continue;
    // The browser reads the first of duplicates; the others go with it.
    bool repeated = false;
    for (std::size_t j = 0; j < i && !repeated; ++j)
      repeated = equals_ignoring_case(element.attribute_name(j), name);
    if (repeated) continue;
    const std::string_view value = element.attribute_value(i);
    std::size_t* kind = nullptr;
    switch (meaning) {
      case Meaning::None:
        break;
      case Meaning::EventHandler:
        kind = &found_.event_handlers;
        break;
      case Meaning::Srcdoc:
        kind = &found_.srcdoc_documents;
        break;
      case Meaning::Url:
        if (is_script_url(value)) {
          kind = &found_.script_urls;
        } else if (is_document_source(tag, name) && is_script_document(value)) {
          kind = &found_.embedded_documents;
        }
        break;
      case Meaning::AnimationValue:
        if (is_script_url(value)) kind = &found_.script_urls;
        break;
      case Meaning::Values:
        if (lists_script_url(value)) kind = &found_.script_urls;
        break;
      case Meaning::AttributeName:
        if (starts_with_on(html::decoded_for_checks(value))) kind = &found_.event_handlers;
        break;
    }
    if (kind == nullptr) continue;
    ++*kind;
    // Removing it leaves the names and values read here as they are.
    if (!found_.kept) element.remove_attribute(name);
  }
}

void ScriptRules::refresh(html::Element& meta) {
  const auto http_equiv = meta.get_attribute("http-equiv");
  if (!http_equiv || !equals_ignoring_case(html::decoded_for_checks(*http_equiv), "refresh"))
    return;
  ++found_.refreshes;
  if (!found_.kept) meta.remove();
}

}  // namespace tavrel::rewrite
