#include "contents/book_navigation.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/member_url.h"
#include "base/ascii.h"
#include "html/tokenizer.h"
#include "xml/xml_tree.h"

namespace tavrel::contents {
namespace {

constexpr std::string_view kXhtmlNamespace = "http://www.w3.org/1999/xhtml";
constexpr std::string_view kOpsNamespace = "http://www.idpf.org/2007/ops";
constexpr std::string_view kNcxNamespace = "http://www.daisy.org/z3986/2005/ncx/";

struct RawEntry {
  int depth = 1;
  std::string title;  // decoded
  input::MemberTarget target;
};

void add_entry(std::vector<RawEntry>& out, int depth, std::string title, std::string_view base,
               const std::optional<std::string>& href) {
  if (!href || out.size() > kMaxContentsEntries) return;
  auto target = input::resolve_reference(base, *href);
  if (target) out.push_back({depth, std::move(title), std::move(*target)});
}

// The items of an <ol> of the toc nav, depth first.
void nav_list(const xml::XmlElement& ol, int depth, std::string_view base,
              std::vector<RawEntry>& out) {
  if (depth > 64) return;  // deeper is no table of contents
  for (xml::XmlElement li = ol.first_child(); li; li = li.next_sibling()) {
    if (li.local_name() != "li" || li.namespace_uri() != kXhtmlNamespace) continue;
    if (const xml::XmlElement a = li.first_child_named(kXhtmlNamespace, "a"))
      add_entry(out, depth, a.text(), base, a.attribute("href"));
    if (const xml::XmlElement inner = li.first_child_named(kXhtmlNamespace, "ol"))
      nav_list(inner, depth + 1, base, out);
  }
}

std::vector<RawEntry> nav_entries(input::InputBook& book, const std::string& nav) {
  std::vector<RawEntry> out;
  const auto document = input::read_book_xml(book, nav);
  if (!document) return out;
  const xml::XmlElement root = document->root();
  for (xml::XmlElement e = root; e; e = e.next_in(root)) {
    if (e.local_name() != "nav" || e.namespace_uri() != kXhtmlNamespace) continue;
    if (!has_html_word(e.attribute("type", kOpsNamespace).value_or(""), "toc")) continue;
    if (const xml::XmlElement ol = e.first_child_named(kXhtmlNamespace, "ol"))
      nav_list(ol, 1, nav, out);
    break;
  }
  return out;
}

void nav_points(const xml::XmlElement& parent, int depth, std::string_view base,
                std::vector<RawEntry>& out) {
  if (depth > 64) return;
  for (xml::XmlElement point = parent.first_child(); point; point = point.next_sibling()) {
    if (point.local_name() != "navPoint" || point.namespace_uri() != kNcxNamespace) continue;
    std::string title;
    if (const xml::XmlElement label = point.first_child_named(kNcxNamespace, "navLabel"))
      if (const xml::XmlElement text = label.first_child_named(kNcxNamespace, "text"))
        title = text.text();
    const xml::XmlElement content = point.first_child_named(kNcxNamespace, "content");
    add_entry(out, depth, std::move(title), base,
              content ? content.attribute("src") : std::optional<std::string>());
    nav_points(point, depth + 1, base, out);
  }
}

std::vector<RawEntry> ncx_entries(input::InputBook& book, const std::string& ncx) {
  std::vector<RawEntry> out;
  const auto document = input::read_book_xml(book, ncx);
  if (!document) return out;
  const xml::XmlElement root = document->root();
  if (root.local_name() != "ncx" || root.namespace_uri() != kNcxNamespace) return out;
  if (const xml::XmlElement map = root.first_child_named(kNcxNamespace, "navMap"))
    nav_points(map, 1, ncx, out);
  return out;
}

std::string_view local_part(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Where an id stands in its document: the number of the element among those
// with an id inside the body (counted from 0), and its tag name.
struct IdPlace {
  std::size_t number = std::string::npos;  // npos: no element of the body has it
  std::string tag;
};

// How many elements of `document`'s body carry an id, and where the first
// that carries each of `wanted` stands.
std::size_t count_ids(std::string_view document,
                      std::map<std::string, IdPlace, std::less<>>& wanted) {
  html::Tokenizer tokenizer(document);
  tokenizer.set_cdata_allowed(true);  // XHTML: a CDATA section is no text with tags in it
  html::Token token;
  bool in_body = false;
  std::size_t ids = 0;
  for (tokenizer.next(token); token.kind != html::TokenKind::EndOfInput; tokenizer.next(token)) {
    const std::string_view name = local_part(token.name.in(document));
    if (token.kind == html::TokenKind::EndTag && equals_ignoring_case(name, "body")) break;
    if (token.kind != html::TokenKind::StartTag) continue;
    if (!in_body) {
      in_body = equals_ignoring_case(name, "body");
      continue;
    }
    for (const html::Attribute& a : token.attributes) {
      if (a.name.in(document) != "id") continue;
      const auto found = wanted.find(a.unquoted_value(document));
      if (found != wanted.end() && found->second.number == std::string::npos)
        found->second = {ids, ascii_lower(name)};
      ++ids;
      break;
    }
  }
  return ids;
}

}  // namespace

std::optional<NavigationPlan> plan_book_navigation(const input::EpubPackage& package,
                                                   input::InputBook& book) {
  std::vector<RawEntry> entries;
  if (package.nav) entries = nav_entries(book, *package.nav);
  if (entries.empty() && package.ncx) entries = ncx_entries(book, *package.ncx);
  if (entries.empty()) return std::nullopt;

  // The fragments each spine document is asked for.
  std::unordered_map<std::string, std::size_t> spine_index;
  for (std::size_t i = 0; i < package.spine.size(); ++i)
    spine_index.try_emplace(package.spine[i], i);
  std::vector<std::map<std::string, IdPlace, std::less<>>> wanted(package.spine.size());
  for (const RawEntry& entry : entries) {
    const auto found = spine_index.find(entry.target.name);
    if (found == spine_index.end() || entry.target.fragment.empty()) continue;
    wanted[found->second].try_emplace(archive::percent_decode(entry.target.fragment));
  }

  // Calibre's index.html holds, for each spine document in order, its body
  // (as an element with an id) and then each element with an id inside it.
  std::vector<std::size_t> counts;
  for (std::size_t i = 0; i < package.spine.size(); ++i) {
    auto document = book.read_at_most(package.spine[i], input::kMaxDescriptionSize);
    if (!document || !*document) return std::nullopt;
    counts.push_back(1 + count_ids(**document, wanted[i]));
  }

  NavigationPlan plan;
  // All of the spine, or all but its first document.
  for (const std::size_t first : {std::size_t{0}, std::size_t{1}}) {
    if (first >= counts.size()) break;
    std::vector<std::size_t> offsets(counts.size());
    std::size_t ids = 0;
    for (std::size_t i = first; i < counts.size(); ++i) {
      offsets[i] = ids;
      ids += counts[i];
    }
    NavigationPlan::Layout layout;
    layout.expected_ids = ids;
    for (const RawEntry& entry : entries) {
      const auto found = spine_index.find(entry.target.name);
      if (found == spine_index.end() || found->second < first) {
        layout.positions.emplace_back();
        layout.tags.emplace_back();
        continue;
      }
      // The document's start, where Calibre wrote its body as a div; or the
      // element the fragment names (one that names no element of the body:
      // the start).
      std::size_t position = offsets[found->second];
      std::string tag = "div";
      if (!entry.target.fragment.empty()) {
        const IdPlace& place =
            wanted[found->second].at(archive::percent_decode(entry.target.fragment));
        if (place.number != std::string::npos) {
          position += 1 + place.number;
          tag = place.tag;
        }
      }
      layout.positions.push_back(position);
      layout.tags.push_back(std::move(tag));
    }
    plan.layouts.push_back(std::move(layout));
  }
  for (const RawEntry& entry : entries) {
    Heading heading;
    heading.level = entry.depth;
    heading.text = link_text_of_plain(entry.title);
    plan.entries.push_back(std::move(heading));
    const auto found = spine_index.find(entry.target.name);
    plan.aimed.push_back(
        found != spine_index.end() &&
        (entry.target.fragment.empty() ||
         wanted[found->second].at(archive::percent_decode(entry.target.fragment)).number !=
             std::string::npos));
  }
  if (plan.entries.empty()) return std::nullopt;
  return plan;
}

}  // namespace tavrel::contents
