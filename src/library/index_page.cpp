/*
 * Turns a list of book entries into one HTML page and reads such a page back into entries. Each
 * book is written twice: as a percent-encoded record in a comment, which is what the reader
 * parses, and as a list item for people, which the reader ignores. The reader first checks how the
 * page begins, then takes the records one by one and drops those whose link or thumbnail fails its
 * checks. Writer and reader share the record's markers, field names and encoding, so these must
 * change together, and pages already on disk hold the old form.
 */
#include "library/index_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "archive/member_url.h"
#include "base/ascii.h"
#include "base/markup_escape.h"
#include "base/utf8.h"
#include "base/version.h"
#include "input/language_tag.h"
#include "output/format.h"

namespace tavrel::library {
namespace {

// record() writes these markers and read_index_entries() searches for them; with a changed marker
// the entries of existing pages would no longer be found.
constexpr std::string_view kRecordStart = "<!--tavrel-book ";
constexpr std::string_view kRecordEnd = "-->";
constexpr std::string_view kThumbnailStart = "data:image/jpeg;base64,";

// The colours are custom properties, so that a dark scheme only changes
// them; on a phone the cards shrink to two or three a row.
constexpr std::string_view kStyle =
    ":root { --outside: #888; --inside: #e9e9e9; --text: #000; --muted: #333; --faint: #555;\n"
    "  --none: #bbb; }\n"
    "html { background: var(--outside); font-family: sans-serif; }\n"
    "body { max-width: 60rem; margin: 0 auto; padding: 1rem 2rem; background: var(--inside);\n"
    "  color: var(--text); }\n"
    "ul.tavrel-library { list-style: none; padding: 0; display: grid; gap: 1.5rem 1rem;\n"
    "  grid-template-columns: repeat(auto-fill, minmax(10rem, 1fr)); }\n"
    "ul.tavrel-library a { display: block; color: inherit; text-decoration: none; }\n"
    "ul.tavrel-library a:hover .title { text-decoration: underline; }\n"
    "ul.tavrel-library .cover { display: flex; align-items: flex-end; justify-content: center;\n"
    "  height: 15rem; }\n"
    "ul.tavrel-library img { max-width: 100%; max-height: 15rem; box-shadow: 0 1px 4px #0006; }\n"
    "ul.tavrel-library .none { width: 10rem; max-width: 100%; height: 15rem; "
    "background: var(--none); }\n"
    "ul.tavrel-library .title { display: block; margin-top: 0.5rem; font-weight: bold; }\n"
    "ul.tavrel-library .authors { display: block; font-size: 90%; color: var(--muted); }\n"
    "ul.tavrel-library .file { display: block; font-size: 75%; color: var(--faint); "
    "overflow-wrap: anywhere; }\n"
    "@media (max-width: 36rem) {\n"
    "  body { padding: 1rem; }\n"
    "  ul.tavrel-library { gap: 1rem 0.75rem;\n"
    "    grid-template-columns: repeat(auto-fill, minmax(6.5rem, 1fr)); }\n"
    "  ul.tavrel-library .cover, ul.tavrel-library .none { height: 10rem; }\n"
    "  ul.tavrel-library img { max-height: 10rem; }\n"
    "}\n";

// The dark page's colours, those of a book's dark page.
std::string dark_colours() {
  // Doubled braces are fmt's way to write a single one, so only the three {} take colours.
  return fmt::format(
      ":root {{ color-scheme: dark; --outside: {}; --inside: {}; --text: {}; --muted: #bbb;\n"
      "  --faint: #aaa; --none: #333; }}\n",
      output::kDarkOutsideBgcolor, output::kDarkInsideBgcolor, output::kDarkTextColor);
}

std::string style_of(output::ColorScheme scheme) {
  // The dark rules are appended after kStyle because both set the same properties on :root, and of
  // two equal selectors the later one wins. For Auto they stand inside a media query, and for
  // Light nothing is added.
  std::string style(kStyle);
  if (scheme == output::ColorScheme::Dark) style += dark_colours();
  if (scheme == output::ColorScheme::Auto)
    style += "@media (prefers-color-scheme: dark) {\n" + dark_colours() + "}\n";
  return style;
}

// The language most of the books are in, whose tag the page's <html> then
// carries; English, the page's own, when no book's language is known.
std::string page_language(const std::vector<IndexEntry>& entries) {
  // Tags are counted as exact strings, so "en" and "en-GB" are two languages. The map runs in the
  // order of the tags and only a larger count replaces the choice, so a tie goes to the first: two
  // books in "de" and two in "en" give "de".
  std::map<std::string, std::size_t> counts;
  for (const IndexEntry& entry : entries)
    if (!entry.card.language.empty()) ++counts[entry.card.language];
  std::string most = "en";
  std::size_t count = 0;
  for (const auto& [language, n] : counts) {
    if (n > count) {
      most = language;
      count = n;
    }
  }
  return most;
}

// The characters that a URL may carry unescaped, and "/" when `keep_slash` is set, as for an href
// whose folders must stay apart.
bool is_unreserved(unsigned char c, bool keep_slash) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || (keep_slash && c == '/');
}

std::string percent_encoded(std::string_view text, bool keep_slash) {
  std::string out;
  for (const char c : text) {
    // Encoding goes byte by byte, and the cast keeps bytes above 0x7F from being negative where
    // char is signed: "é" in UTF-8 becomes "%C3%A9", a space "%20".
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte, keep_slash)) {
      out += c;
    } else {
      out += fmt::format("%{:02X}", byte);
    }
  }
  return out;
}

// A text for the page: valid UTF-8, with what HTML gives a meaning escaped.
std::string html_text(std::string_view text) { return escape_markup(decode_utf8_lossy(text)); }

// An href that stays below the output folder: relative, no "..", no scheme.
bool stays_below(std::string_view href) {
  // A colon anywhere is refused, since it could mark a scheme or a drive, and so is a backslash,
  // which Windows takes for a separator.
  if (href.empty() || href.starts_with('/') || href.find(':') != std::string_view::npos ||
      href.find('\\') != std::string_view::npos)
    return false;
  // Each part between slashes is looked at by itself: "SF/Dune.html" passes, "SF/../x.html" fails
  // at its second part, and "SF//x.html" fails at the empty one.
  std::string_view rest = href;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

// An empty URI passes, as it means a book without a cover. For the others only base64 characters
// may follow the prefix, because index_page_text() puts the thumbnail into the src attribute
// unescaped, where a quote would end it.
bool is_thumbnail(std::string_view uri) {
  if (uri.empty()) return true;
  if (!uri.starts_with(kThumbnailStart)) return false;
  return std::all_of(uri.begin() + kThumbnailStart.size(), uri.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
  });
}

// Encoding turns a space into %20, "=" into %3D and ">" into %3E, so no value can hold a field
// separator or the "-->" that ends the record. This is what lets read_index_entries() split at
// plain spaces and at the first "=".
std::string record(const IndexEntry& entry) {
  return fmt::format("{}href={} title={} authors={} thumbnail={} lang={}{}", kRecordStart,
                     percent_encoded(entry.href, true), percent_encoded(entry.card.title, false),
                     percent_encoded(entry.card.authors, false),
                     percent_encoded(entry.card.thumbnail, false),
                     percent_encoded(entry.card.language, false), kRecordEnd);
}

}  // namespace

// Strips the expected pieces from the front one after the other, so their order here is the order
// in which index_page_text() writes them. Without a lang attribute the ">" must follow "<html"
// directly.
bool is_index_page(std::string_view text) {
  constexpr std::string_view kHtml = "<html";
  constexpr std::string_view kLang = " lang=\"";
  if (!text.starts_with(output::kDoctypeLine)) return false;
  text.remove_prefix(output::kDoctypeLine.size());
  if (!text.starts_with(kHtml)) return false;
  text.remove_prefix(kHtml.size());
  if (text.starts_with(kLang)) {
    text.remove_prefix(kLang.size());
    const std::size_t end = text.find('"');
    if (end == std::string_view::npos || !input::is_well_formed_language_tag(text.substr(0, end)))
      return false;
    text.remove_prefix(end + 1);
  }
  return text.starts_with(">") && text.substr(1).starts_with(kIndexCommentStart);
}

std::string index_page_text(std::string_view title, std::vector<IndexEntry> entries,
                            output::ColorScheme scheme) {
  // One entry per output, the later kept.
  std::map<std::string, IndexEntry> by_href;
  // A later entry with the same href overwrites the earlier one, so callers append new entries
  // after old ones to update them.
  for (IndexEntry& entry : entries) by_href.insert_or_assign(entry.href, std::move(entry));
  std::vector<IndexEntry> sorted;
  for (auto& [href, entry] : by_href) sorted.push_back(std::move(entry));
  // The entries arrive in the map's order, by href, and a stable sort keeps that order among equal
  // titles. Only ASCII letters are folded, so "dune" and "Dune" count as equal.
  std::stable_sort(sorted.begin(), sorted.end(), [](const IndexEntry& a, const IndexEntry& b) {
    return ascii_lower(a.card.title) < ascii_lower(b.card.title);
  });

  const std::string shown_title = html_text(title);
  const std::string language = page_language(sorted);
  std::string page = fmt::format("{}<html lang=\"{}\">{}", output::kDoctypeLine,
                                 escape_markup(language), kIndexCommentStart);
  // Finishes the comment that kIndexCommentStart opened: the version completes its line, and "-->"
  // closes it before the first element of the head.
  page += fmt::format("{}\n\tbooks: {}\n-->\n", kVersion, sorted.size());
  page += "<meta charset=\"utf-8\">\n";
  // The policy blocks every load except data: images and inline styles, which are just what the
  // covers and the <style> element below need. A script, font or linked image added to the page
  // would not load unless this line changes too.
  page +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
      "style-src 'unsafe-inline'\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width\">\n";
  page += "<meta name=\"referrer\" content=\"no-referrer\">\n";
  page += fmt::format("<title>{}</title>\n<style>\n{}</style>\n</head><body>\n<h1>{}</h1>\n",
                      shown_title, style_of(scheme), shown_title);
  page += "<ul class=\"tavrel-library\">\n";
  for (const IndexEntry& entry : sorted) {
    const std::string cover = entry.card.thumbnail.empty()
                                  ? std::string("<span class=\"none\"></span>")
                                  : fmt::format("<img src=\"{}\" alt=\"\">", entry.card.thumbnail);
    // The record holds the plain values, not the escaped ones of the list item, so a page read and
    // written again does not escape a title twice.
    page += record(entry);
    // The book's own file name, which tells the formats of one title apart.
    std::string_view file = entry.href;
    // "SF/Dune.mobi.html" loses its folder here and ".html" in the next step, and is shown as
    // "Dune.mobi".
    file.remove_prefix(file.rfind('/') == std::string_view::npos ? 0 : file.rfind('/') + 1);
    if (file.ends_with(".html")) file.remove_suffix(5);
    // A book in another language than most says its own.
    const std::string lang = entry.card.language.empty() || entry.card.language == language
                                 ? std::string()
                                 : fmt::format(" lang=\"{}\"", escape_markup(entry.card.language));
    page += fmt::format(
        "\n<li{}><a href=\"{}\"><span class=\"cover\">{}</span><span class=\"title\">{}</span>"
        "<span class=\"authors\">{}</span><span class=\"file\">{}</span></a></li>\n",
        lang, percent_encoded(entry.href, true), cover, html_text(entry.card.title),
        html_text(entry.card.authors), html_text(file));
  }
  page += "</ul>\n</body></html>\n";
  return page;
}

std::vector<IndexEntry> read_index_entries(std::string_view page) {
  std::vector<IndexEntry> entries;
  if (!is_index_page(page)) return entries;
  for (std::size_t at = page.find(kRecordStart); at != std::string_view::npos;
       at = page.find(kRecordStart, at + 1)) {
    const std::size_t begin = at + kRecordStart.size();
    const std::size_t end = page.find(kRecordEnd, begin);
    // A record without an end means the page is cut off; the entries read so far are kept.
    if (end == std::string_view::npos) break;
    IndexEntry entry;
    std::string_view fields = page.substr(begin, end - begin);
    while (!fields.empty()) {
      const std::size_t space = fields.find(' ');
      const std::string_view field = fields.substr(0, space);
      const std::size_t equals = field.find('=');
      // A field without "=" is skipped and an unknown key is ignored, so a record with further
      // fields can still be read.
      if (equals != std::string_view::npos) {
        const std::string_view key = field.substr(0, equals);
        std::string value = archive::percent_decode(field.substr(equals + 1));
        if (key == "href") entry.href = std::move(value);
        if (key == "title") entry.card.title = std::move(value);
        if (key == "authors") entry.card.authors = std::move(value);
        if (key == "thumbnail") entry.card.thumbnail = std::move(value);
        // A malformed tag leaves the language empty, which counts as not known, and the book
        // itself stays listed.
        if (key == "lang" && input::is_well_formed_language_tag(value))
          entry.card.language = std::move(value);
      }
      if (space == std::string_view::npos) break;
      fields.remove_prefix(space + 1);
    }
    // Checked only once all fields are in, as they may come in any order; a record without an href
    // fails here because its href is empty.
    if (stays_below(entry.href) && is_thumbnail(entry.card.thumbnail))
      entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace tavrel::library
