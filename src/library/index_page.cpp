#include "library/index_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "archive/member_url.h"
#include "base/ascii.h"
#include "base/markup_escape.h"
#include "base/utf8.h"
#include "base/version.h"

namespace tavrel::library {
namespace {

constexpr std::string_view kRecordStart = "<!--tavrel-book ";
constexpr std::string_view kRecordEnd = "-->";
constexpr std::string_view kThumbnailStart = "data:image/jpeg;base64,";

constexpr std::string_view kStyle =
    "html { background: #888; font-family: sans-serif; }\n"
    "body { max-width: 60rem; margin: 0 auto; padding: 1rem 2rem; background: #e9e9e9; }\n"
    "ul.tavrel-library { list-style: none; padding: 0; display: grid; gap: 1.5rem 1rem;\n"
    "  grid-template-columns: repeat(auto-fill, minmax(10rem, 1fr)); }\n"
    "ul.tavrel-library a { display: block; color: inherit; text-decoration: none; }\n"
    "ul.tavrel-library a:hover .title { text-decoration: underline; }\n"
    "ul.tavrel-library .cover { display: flex; align-items: flex-end; justify-content: center;\n"
    "  height: 15rem; }\n"
    "ul.tavrel-library img { max-width: 100%; max-height: 15rem; box-shadow: 0 1px 4px #0006; }\n"
    "ul.tavrel-library .none { width: 10rem; height: 15rem; background: #bbb; }\n"
    "ul.tavrel-library .title { display: block; margin-top: 0.5rem; font-weight: bold; }\n"
    "ul.tavrel-library .authors { display: block; font-size: 90%; color: #333; }\n"
    "ul.tavrel-library .file { display: block; font-size: 75%; color: #555; "
    "overflow-wrap: anywhere; }\n";

bool is_unreserved(unsigned char c, bool keep_slash) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || (keep_slash && c == '/');
}

std::string percent_encoded(std::string_view text, bool keep_slash) {
  std::string out;
  for (const char c : text) {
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
  if (href.empty() || href.starts_with('/') || href.find(':') != std::string_view::npos ||
      href.find('\\') != std::string_view::npos)
    return false;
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

bool is_thumbnail(std::string_view uri) {
  if (uri.empty()) return true;
  if (!uri.starts_with(kThumbnailStart)) return false;
  return std::all_of(uri.begin() + kThumbnailStart.size(), uri.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
  });
}

std::string record(const IndexEntry& entry) {
  return fmt::format("{}href={} title={} authors={} thumbnail={}{}", kRecordStart,
                     percent_encoded(entry.href, true), percent_encoded(entry.card.title, false),
                     percent_encoded(entry.card.authors, false),
                     percent_encoded(entry.card.thumbnail, false), kRecordEnd);
}

}  // namespace

std::string index_page_text(std::string_view title, std::vector<IndexEntry> entries) {
  // One entry per output, the later kept.
  std::map<std::string, IndexEntry> by_href;
  for (IndexEntry& entry : entries) by_href.insert_or_assign(entry.href, std::move(entry));
  std::vector<IndexEntry> sorted;
  for (auto& [href, entry] : by_href) sorted.push_back(std::move(entry));
  std::stable_sort(sorted.begin(), sorted.end(), [](const IndexEntry& a, const IndexEntry& b) {
    return ascii_lower(a.card.title) < ascii_lower(b.card.title);
  });

  const std::string shown_title = html_text(title);
  std::string page = std::string(kIndexPageStart);
  page += fmt::format("{}\n\tbooks: {}\n-->\n", kVersion, sorted.size());
  page += "<meta charset=\"utf-8\">\n";
  page +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
      "style-src 'unsafe-inline'\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width\">\n";
  page += "<meta name=\"referrer\" content=\"no-referrer\">\n";
  page += fmt::format("<title>{}</title>\n<style>\n{}</style>\n</head><body>\n<h1>{}</h1>\n",
                      shown_title, kStyle, shown_title);
  page += "<ul class=\"tavrel-library\">\n";
  for (const IndexEntry& entry : sorted) {
    const std::string cover = entry.card.thumbnail.empty()
                                  ? std::string("<span class=\"none\"></span>")
                                  : fmt::format("<img src=\"{}\" alt=\"\">", entry.card.thumbnail);
    page += record(entry);
    // The book's own file name, which tells the formats of one title apart.
    std::string_view file = entry.href;
    file.remove_prefix(file.rfind('/') == std::string_view::npos ? 0 : file.rfind('/') + 1);
    if (file.ends_with(".html")) file.remove_suffix(5);
    page += fmt::format(
        "\n<li><a href=\"{}\"><span class=\"cover\">{}</span><span class=\"title\">{}</span>"
        "<span class=\"authors\">{}</span><span class=\"file\">{}</span></a></li>\n",
        percent_encoded(entry.href, true), cover, html_text(entry.card.title),
        html_text(entry.card.authors), html_text(file));
  }
  page += "</ul>\n</body></html>\n";
  return page;
}

std::vector<IndexEntry> read_index_entries(std::string_view page) {
  std::vector<IndexEntry> entries;
  if (!page.starts_with(kIndexPageStart)) return entries;
  for (std::size_t at = page.find(kRecordStart); at != std::string_view::npos;
       at = page.find(kRecordStart, at + 1)) {
    const std::size_t begin = at + kRecordStart.size();
    const std::size_t end = page.find(kRecordEnd, begin);
    if (end == std::string_view::npos) break;
    IndexEntry entry;
    std::string_view fields = page.substr(begin, end - begin);
    while (!fields.empty()) {
      const std::size_t space = fields.find(' ');
      const std::string_view field = fields.substr(0, space);
      const std::size_t equals = field.find('=');
      if (equals != std::string_view::npos) {
        const std::string_view key = field.substr(0, equals);
        std::string value = archive::percent_decode(field.substr(equals + 1));
        if (key == "href") entry.href = std::move(value);
        if (key == "title") entry.card.title = std::move(value);
        if (key == "authors") entry.card.authors = std::move(value);
        if (key == "thumbnail") entry.card.thumbnail = std::move(value);
      }
      if (space == std::string_view::npos) break;
      fields.remove_prefix(space + 1);
    }
    if (stays_below(entry.href) && is_thumbnail(entry.card.thumbnail))
      entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace tavrel::library
