#include "input/epub_package.h"

#include <unordered_map>

#include "archive/member_url.h"
#include "base/ascii.h"
#include "html/tokenizer.h"
#include "input/container.h"
#include "input/language_tag.h"
#include "xml/xml_tree.h"

namespace tavrel::input {
namespace {

constexpr std::string_view kOpfNamespace = "http://www.idpf.org/2007/opf";
constexpr std::string_view kDcNamespace = "http://purl.org/dc/elements/1.1/";

// The dir attribute of the first start tag of `document`, when that is the
// root html element.
std::optional<TextDirection> root_direction(std::string_view document) {
  html::Tokenizer tokenizer(document);
  html::Token token;
  for (tokenizer.next(token); token.kind != html::TokenKind::EndOfInput; tokenizer.next(token)) {
    if (token.kind == html::TokenKind::EndTag) return std::nullopt;
    if (token.kind != html::TokenKind::StartTag) continue;
    std::string_view name = token.name.in(document);
    if (const auto colon = name.find(':'); colon != std::string_view::npos)
      name.remove_prefix(colon + 1);
    if (!equals_ignoring_case(name, "html")) return std::nullopt;
    for (const html::Attribute& a : token.attributes) {
      if (equals_ignoring_case(a.name.in(document), "dir"))
        return text_direction(a.unquoted_value(document));
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// What a page's start is read for its first tag: past an XML declaration, a
// doctype and a comment or two.
constexpr std::size_t kPageStartSize = 4096;

// The direction that more than half of the pages of `spine` say on their
// root element, or nothing when neither does. Only the start of each page is
// inflated, and no more pages than it takes to settle the count.
std::optional<TextDirection> pages_direction(const std::vector<std::string>& spine,
                                             InputBook& book) {
  const std::size_t half = spine.size() / 2;
  std::size_t rtl = 0;
  std::size_t ltr = 0;
  for (std::size_t i = 0;; ++i) {
    if (rtl > half) return TextDirection::Rtl;
    if (ltr > half) return TextDirection::Ltr;
    const std::size_t left = spine.size() - i;
    if (rtl + left <= half && ltr + left <= half) return std::nullopt;
    const auto start = book.read_start(spine[i], kPageStartSize);
    if (!start) continue;
    const auto direction = root_direction(*start);
    if (direction == TextDirection::Rtl) ++rtl;
    if (direction == TextDirection::Ltr) ++ltr;
  }
}

}  // namespace

std::optional<xml::XmlDocument> read_book_xml(InputBook& book, std::string_view name) {
  auto text = book.read_at_most(name, kMaxDescriptionSize);
  if (!text || !*text) return std::nullopt;
  auto document = xml::XmlDocument::parse(**text);
  if (!document) return std::nullopt;
  return std::move(*document);
}

std::optional<MemberTarget> resolve_reference(std::string_view base, std::string_view href) {
  const std::size_t slash = base.rfind('/');
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : base.substr(0, slash + 1);
  if (href.starts_with('/')) return std::nullopt;  // no EPUB reference is absolute
  if (href.starts_with('#')) return MemberTarget{std::string(base), std::string(href.substr(1))};
  // A URL with a scheme or a host names no member, wherever it stands.
  if (archive::resolve_member_url(href).kind == archive::MemberUrl::Kind::NotMember)
    return std::nullopt;
  const archive::MemberUrl url =
      archive::resolve_member_url(std::string(folder) + std::string(href));
  if (url.kind != archive::MemberUrl::Kind::Member) return std::nullopt;
  std::string_view fragment = url.fragment;
  if (fragment.starts_with('#')) fragment.remove_prefix(1);
  return MemberTarget{url.name, std::string(fragment)};
}

Result<std::optional<EpubPackage>> read_epub_package(InputBook& book) {
  using Package = std::optional<EpubPackage>;
  auto path = package_path(book);
  if (!path) return fail(std::move(path.error()));
  if (!*path) return Package();
  // Only its size can fail the conversion; a document that is no package
  // says nothing.
  auto text = book.read_at_most(**path, kMaxDescriptionSize);
  if (!text) return fail(std::move(text.error()));
  if (!*text) return Package();
  const auto opf = xml::XmlDocument::parse(**text);
  if (!opf) return Package();
  const xml::XmlElement package = opf->root();
  if (package.local_name() != "package" || package.namespace_uri() != kOpfNamespace)
    return Package();

  EpubPackage out;
  out.path = **path;
  out.xml_lang = package.attribute("lang", xml::kXmlNamespace);
  if (const xml::XmlElement metadata = package.first_child_named(kOpfNamespace, "metadata")) {
    if (const xml::XmlElement language = metadata.first_child_named(kDcNamespace, "language"))
      out.language = language.text();
  }
  out.identifiers = package_identifiers(package);

  struct Item {
    std::string href;
  };
  std::unordered_map<std::string, Item> items;
  std::optional<std::string> nav_href;  // the first item marked "nav"
  if (const xml::XmlElement manifest = package.first_child_named(kOpfNamespace, "manifest")) {
    for (xml::XmlElement e = manifest.first_child(); e; e = e.next_sibling()) {
      if (e.local_name() != "item" || e.namespace_uri() != kOpfNamespace) continue;
      auto id = e.attribute("id");
      auto href = e.attribute("href");
      if (!id || !href) continue;
      const bool nav = has_html_word(e.attribute("properties").value_or(""), "nav");
      if (nav && !nav_href) nav_href = *href;
      items.try_emplace(std::move(*id), Item{std::move(*href)});
    }
  }
  auto member = [&](const std::string& href) -> std::optional<std::string> {
    auto target = resolve_reference(out.path, href);
    if (!target) return std::nullopt;
    return std::move(target->name);
  };
  if (nav_href) out.nav = member(*nav_href);
  if (const xml::XmlElement spine = package.first_child_named(kOpfNamespace, "spine")) {
    if (const auto toc = spine.attribute("toc")) {
      if (const auto found = items.find(*toc); found != items.end())
        out.ncx = member(found->second.href);
    }
    for (xml::XmlElement e = spine.first_child(); e; e = e.next_sibling()) {
      if (e.local_name() != "itemref" || e.namespace_uri() != kOpfNamespace) continue;
      const auto idref = e.attribute("idref");
      if (!idref) continue;
      const auto found = items.find(*idref);
      if (found == items.end()) continue;
      if (auto name = member(found->second.href)) out.spine.push_back(std::move(*name));
    }
  }
  return Package(std::move(out));
}

std::vector<BookIdentifier> package_identifiers(const xml::XmlElement& package) {
  std::vector<BookIdentifier> out;
  const xml::XmlElement metadata = package.first_child_named(kOpfNamespace, "metadata");
  if (!metadata) return out;
  const auto unique = package.attribute("unique-identifier");
  for (xml::XmlElement e = metadata.first_child(); e; e = e.next_sibling()) {
    if (e.local_name() != "identifier" || e.namespace_uri() != kDcNamespace) continue;
    out.push_back({.text = e.text(),
                   .scheme = e.attribute("scheme", kOpfNamespace),
                   .unique = unique && e.attribute("id") == unique});
  }
  return out;
}

DocumentLanguage epub_language(const EpubPackage& package, InputBook& book) {
  DocumentLanguage out;
  if (package.language) out.language = language_tag(*package.language);
  if (!out.language && package.xml_lang) out.language = language_tag(*package.xml_lang);
  // The spine's page-progression-direction says which way the pages turn
  // (right to left in manga and vertical Japanese), not which way the text
  // runs.
  if (out.language) {
    if (language_direction(*out.language) == TextDirection::Rtl) out.direction = TextDirection::Rtl;
    return out;
  }
  out.direction = pages_direction(package.spine, book);
  return out;
}

}  // namespace tavrel::input
