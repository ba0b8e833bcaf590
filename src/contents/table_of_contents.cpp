#include "contents/table_of_contents.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "contents/contents_label.h"
#include "contents/entry_numbers.h"
#include "html/attribute_text.h"

namespace tavrel::contents {
namespace {

constexpr std::string_view kGeneratedIdPrefix = "tavrel-toc-";
constexpr std::string_view kRefusalContext =
    "failed to find the headings for the table of contents";
// Bounds for a heading that a broken book never closes: its text would run
// to the end of the book.
constexpr std::size_t kMaxCapturedText = 1024;
constexpr std::size_t kMaxLinkText = 200;
constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kUntitled = "(untitled)";
// What a list whose entries carry their own numbers gets (with the reader).
constexpr std::string_view kOwnNumbersClass = " class=\"tavrel-toc-numbered\"";
// A title page holds a few headings (title, subtitle, byline) with little
// text around them: more text than this after one of them, in non-space
// bytes, is a page of the book.
constexpr std::size_t kTitlePageText = 200;
constexpr std::size_t kTitlePageHeadings = 16;

// White space collapsed and trimmed, "<" escaped, cut short at a character
// boundary when it is long.
std::string link_text(std::string_view raw, bool cut) {
  std::string out;
  bool space = false;
  for (const char c : raw) {
    if (is_html_space(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    if (c == '<') {
      out += "&lt;";
    } else {
      out += c;
    }
  }
  if (out.size() > kMaxLinkText) {
    std::size_t end = kMaxLinkText;
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xc0) == 0x80) --end;
    out.resize(end);
    // An "&lt;" cut in two would show its start.
    if (const auto amp = out.rfind('&');
        amp != std::string::npos && amp + 32 > out.size() && out.find(';', amp) == out.npos)
      out.resize(amp);
    cut = true;
  }
  if (cut && !out.empty()) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += kEllipsis;
  }
  return out;
}

}  // namespace

void HeadingRules::register_rules(std::vector<html::Rule>& rules) {
  auto add = [&rules](std::string selector, html::ElementHandler handler) {
    rules.push_back(
        {std::move(selector), std::move(handler), /*once=*/false, std::string(kRefusalContext)});
  };
  for (int level = 1; level <= 6; ++level) {
    add(fmt::format("h{}", level), [this, level](html::Element& e) { heading(e, level); });
  }
  add("br", [this](html::Element& e) {
    if (!e.in_foreign_content()) append_text(" ");
  });
  // An image in a heading (a chapter title drawn as a picture) names it by
  // its alternative text.
  add("img[alt]", [this](html::Element& e) {
    if (!e.in_foreign_content()) append_text(*e.get_attribute("alt"));
  });
  add("*[id]", [this](html::Element& e) { element_with_id(e); });
  // Its content is not part of the page: headings there are no headings.
  add("template", [this](html::Element& e) {
    if (e.in_foreign_content() || !e.can_have_content() || template_depth_ > 0) return;
    ++template_depth_;
    e.on_text({.text = [](std::string_view) {}, .end = [this] { --template_depth_; }});
  });
  rules.push_back({"body", [this](html::Element& e) { body(e); },
                   /*once=*/true, std::string(kRefusalContext)});
}

void HeadingRules::element_with_id(html::Element& element) {
  if (mode_ != html::RuleMode::Count) return;
  const std::string_view raw = *element.get_attribute("id");
  // Decoded as the browser reads it, so that a reference cannot hide a
  // generated id.
  std::string id = html::decoded_for_checks(raw);
  if (id.starts_with(kGeneratedIdPrefix)) taken_ids_.push_back(std::move(id));
  if (!in_body_ || navigation_ == nullptr) return;
  for (; next_wanted_ < wanted_.size() && wanted_[next_wanted_].position == ids_; ++next_wanted_) {
    const Wanted& w = wanted_[next_wanted_];
    found_ids_[w.layout][w.entry] = std::string(raw);
    if (ascii_lower(element.tag_name()) != navigation_->layouts[w.layout].tags[w.entry])
      layout_holds_[w.layout] = false;
  }
  ++ids_;
}

void HeadingRules::body(html::Element& element) {
  if (element.in_foreign_content()) return;
  in_body_ = true;
  if (mode_ == html::RuleMode::Count && navigation_ != nullptr) {
    const auto& layouts = navigation_->layouts;
    for (std::size_t l = 0; l < layouts.size(); ++l) {
      for (std::size_t i = 0; i < layouts[l].positions.size(); ++i)
        if (const auto position = layouts[l].positions[i]) wanted_.push_back({*position, l, i});
    }
    std::sort(wanted_.begin(), wanted_.end());
    found_ids_.assign(layouts.size(), std::vector<std::string>(navigation_->entries.size()));
    layout_holds_.assign(layouts.size(), true);
  }
  // The text between the first headings tells a title page; both passes
  // follow it, so that they walk the document alike.
  if (!element.can_have_content()) return;
  element.on_text({.text = [this](std::string_view text) { body_text(text); }, .end = {}});
}

void HeadingRules::body_text(std::string_view text) {
  if (mode_ != html::RuleMode::Count || active_ || template_depth_ > 0 || text_after_.empty() ||
      headings_.size() > kTitlePageHeadings)
    return;
  std::size_t& after = text_after_.back();
  for (const char c : text) {
    if (after >= kTitlePageText) return;
    if (!is_html_space(c)) ++after;
  }
}

void HeadingRules::heading(html::Element& element, int level) {
  if (element.in_foreign_content() || template_depth_ > 0) return;
  // A heading start tag ends the heading before it, as the tree builder
  // ends it; h4 to h6 are not listed.
  active_ = false;
  if (level > 3) return;
  // Past the bound the headings are counted only, in both passes alike.
  if (headings_found_++ >= kMaxContentsEntries) return;
  if (mode_ == html::RuleMode::Count) {
    collect(element, level);
  } else {
    give_id(element);
  }
  if (!element.can_have_content()) return;
  active_ = true;
  // One element's text is followed at a time, whatever the nesting, so that
  // headings opened inside each other cost no more than one.
  if (following_) return;
  following_ = true;
  element.on_text({
      .text = [this](std::string_view text) { append_text(text); },
      .end =
          [this] {
            following_ = false;
            active_ = false;
          },
  });
}

void HeadingRules::collect(html::Element& element, int level) {
  Heading& h = headings_.emplace_back();
  h.level = level;
  const auto id = element.get_attribute("id");
  if (id && !id->empty()) {
    h.id = *id;
  } else {
    h.id_given = true;
  }
  cut_.push_back(false);
  if (headings_.size() <= kTitlePageHeadings + 1) text_after_.push_back(0);
}

void HeadingRules::give_id(html::Element& element) {
  // Both passes see the same headings in the same order.
  if (contents_ == nullptr || next_ >= contents_->headings.size()) return;
  const Heading& h = contents_->headings[next_++];
  if (contents_->navigation.empty() && h.listed && h.id_given) element.set_attribute("id", h.id);
}

void HeadingRules::append_text(std::string_view text) {
  if (!active_ || mode_ != html::RuleMode::Count || template_depth_ > 0) return;
  std::string& into = headings_.back().text;
  const std::size_t room = kMaxCapturedText - std::min(kMaxCapturedText, into.size());
  if (text.size() > room) cut_.back() = true;
  into.append(text.substr(0, room));
}

void HeadingRules::unlist_title_page() {
  // The first heading (the title) and those below it in rank that follow
  // with little text around them, up to a heading of the title's rank: the
  // subtitle and the byline.
  // Without a body there is no text to tell by.
  if (!in_body_ || headings_.size() < 3 || text_after_.empty() || text_after_[0] >= kTitlePageText)
    return;
  const int top = headings_[0].level;
  std::size_t k = 1;
  while (k < headings_.size() && k < text_after_.size() && headings_[k].level > top &&
         text_after_[k] < kTitlePageText)
    ++k;
  if (k == 1 || k >= headings_.size() || headings_[k].level > top) return;
  for (std::size_t i = 1; i < k; ++i) headings_[i].listed = false;
}

TableOfContents HeadingRules::take() {
  std::sort(taken_ids_.begin(), taken_ids_.end());
  unlist_title_page();
  std::size_t n = 1;
  for (std::size_t i = 0; i < headings_.size(); ++i) {
    Heading& h = headings_[i];
    h.text = link_text(h.text, cut_[i]);
    if (!h.id_given || !h.listed) continue;
    for (;; ++n) {
      std::string id = fmt::format("{}{}", kGeneratedIdPrefix, n);
      if (std::binary_search(taken_ids_.begin(), taken_ids_.end(), id)) continue;
      h.id = std::move(id);
      ++n;
      break;
    }
  }
  TableOfContents contents;
  for (int n = 2; std::binary_search(taken_ids_.begin(), taken_ids_.end(), contents.label_id); ++n)
    contents.label_id = fmt::format("{}label-{}", kGeneratedIdPrefix, n);
  contents.headings = std::move(headings_);
  contents.headings_found = headings_found_;
  // The book's own entries, when every element with an id is where the
  // spine's documents put it, and most of them point at something there.
  if (navigation_ != nullptr) {
    const auto& layouts = navigation_->layouts;
    const std::size_t entries = navigation_->entries.size();
    contents.navigation_left_out = {TableOfContents::LeftOut::Unplaced, entries, 0};
    for (std::size_t l = 0; l < layouts.size(); ++l) {
      if (layouts[l].expected_ids != ids_ || !layout_holds_[l]) continue;
      std::size_t broken = 0;
      for (std::size_t i = 0; i < entries; ++i) {
        const bool aimed = i >= navigation_->aimed.size() || navigation_->aimed[i];
        if (!layouts[l].positions[i] || !aimed) ++broken;
      }
      if (2 * broken > entries) {
        contents.navigation_left_out = {TableOfContents::LeftOut::Broken, entries, broken};
        break;
      }
      contents.navigation_left_out = {};
      for (std::size_t i = 0; i < entries; ++i) {
        if (!layouts[l].positions[i]) continue;  // into a document Calibre left out
        if (contents.navigation.size() == kMaxContentsEntries) {
          contents.navigation_capped = true;
          break;
        }
        Heading entry = navigation_->entries[i];
        entry.id = std::move(found_ids_[l][i]);
        entry.id_given = false;
        contents.navigation.push_back(std::move(entry));
      }
      break;
    }
  }
  headings_.clear();
  cut_.clear();
  taken_ids_.clear();
  text_after_.clear();
  following_ = active_ = false;
  return contents;
}

std::string id_href(std::string_view id) {
  std::string out = "#";
  for (const char c : id) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7f || c == '%') {
      out += fmt::format("%{:02X}", b);
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

bool TableOfContents::empty() const {
  if (!navigation.empty()) return false;
  for (const Heading& h : headings)
    if (h.listed) return false;
  return true;
}

std::string nav_markup(const TableOfContents& contents,
                       const std::optional<std::string>& language) {
  std::vector<const Heading*> entries;
  if (!contents.navigation.empty()) {
    for (const Heading& h : contents.navigation) entries.push_back(&h);
  } else {
    for (const Heading& h : contents.headings)
      if (h.listed) entries.push_back(&h);
  }
  if (entries.empty()) return {};
  // A label that says what the list is and names the nav, no heading, so
  // that the book's headings keep their order; the list folds away so that
  // it does not push the book down.
  const ContentsLabel label = contents_label(language);
  std::string out = fmt::format(
      "<nav class=\"tavrel-toc\" aria-labelledby=\"{0}\">\n<details open>\n"
      "<summary id=\"{0}\"{1}>{2}</summary>\n<ol>\n",
      contents.label_id, label.lang.empty() ? "" : fmt::format(" lang=\"{}\"", label.lang),
      label.text);
  // Each open list: its level, where its class would go, and how many of
  // its entries carry their own numbers. A deeper entry opens one list
  // inside the open item, however many levels it skips; a shallower one
  // closes the lists deeper than itself, and the outermost list takes the
  // level of the shallowest entry met so far.
  struct List {
    int level;
    std::size_t class_at;
    std::size_t entries = 0;
    std::size_t numbered = 0;
  };
  std::vector<List> lists{{entries.front()->level, out.size() - 2}};
  std::vector<std::size_t> numbered_lists;  // where a class goes, in the order lists close
  const auto close = [&] {
    const List& list = lists.back();
    if (contents.own_numbers_alone && list.numbered > 0 && 2 * list.numbered >= list.entries)
      numbered_lists.push_back(list.class_at);
    lists.pop_back();
  };
  bool item_open = false;
  for (const Heading* h : entries) {
    while (lists.size() > 1 && lists[lists.size() - 2].level >= h->level) {
      out += "</li>\n</ol>\n";
      close();
    }
    if (lists.back().level > h->level) lists.back().level = h->level;
    if (item_open && lists.back().level < h->level) {
      out += "\n<ol>\n";
      lists.push_back({h->level, out.size() - 2});
    } else if (item_open) {
      out += "</li>\n";
    }
    const std::string_view text = h->text.empty() ? kUntitled : std::string_view(h->text);
    out += fmt::format("<li><a href=\"{}\">{}</a>", id_href(h->id), text);
    ++lists.back().entries;
    if (carries_own_number(text)) ++lists.back().numbered;
    item_open = true;
  }
  out += "</li>\n";
  for (std::size_t i = 1; i < lists.size(); ++i) out += "</ol>\n</li>\n";
  while (!lists.empty()) close();
  out += "</ol>\n</details>\n</nav>\n";
  // From the last place to the first, so that each stays where it was.
  std::sort(numbered_lists.rbegin(), numbered_lists.rend());
  for (const std::size_t at : numbered_lists) out.insert(at, kOwnNumbersClass);
  return out;
}

std::string contents_stylesheet() {
  return "\n/* tavrel: contents */\n"
         "nav.tavrel-toc summary {\n"
         "    cursor: pointer;\n"
         "    font-size: 1.5em;\n"
         "    font-weight: bold;\n"
         "    margin: 0.83em 0;\n"
         "}\n";
}

std::string contents_note(const TableOfContents& contents) {
  if (!contents.navigation.empty()) {
    return fmt::format("{} entries from the book's own navigation{}", contents.navigation.size(),
                       contents.navigation_capped ? " (the list stops there)" : "");
  }
  std::size_t listed = 0;
  for (const Heading& h : contents.headings) listed += h.listed ? 1 : 0;
  std::string note = fmt::format("{} entries from the book's h1, h2 and h3 headings", listed);
  if (contents.headings_found > contents.headings.size()) {
    note += fmt::format(" (the list stops at the first {} of its {} headings)",
                        contents.headings.size(), contents.headings_found);
  }
  const TableOfContents::NavigationLeftOut& left_out = contents.navigation_left_out;
  if (left_out.why == TableOfContents::LeftOut::Unplaced) {
    note +=
        "; the book's own navigation is left out: its targets could not be placed in "
        "index.html";
  } else if (left_out.why == TableOfContents::LeftOut::Broken) {
    note += fmt::format(
        "; the book's own navigation is left out: {} of its {} entries point at nothing in "
        "index.html",
        left_out.broken, left_out.entries);
  }
  return note;
}

std::string link_text_of_plain(std::string_view text) {
  std::string collapsed;
  bool space = false;
  for (const char c : text) {
    if (is_html_space(c)) {
      space = !collapsed.empty();
      continue;
    }
    if (space) collapsed += ' ';
    space = false;
    collapsed += c;
  }
  bool cut = false;
  if (collapsed.size() > kMaxLinkText) {
    std::size_t end = kMaxLinkText;
    while (end > 0 && (static_cast<unsigned char>(collapsed[end]) & 0xc0) == 0x80) --end;
    collapsed.resize(end);
    while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
    cut = true;
  }
  std::string out;
  for (const char c : collapsed) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  if (cut && !out.empty()) out += kEllipsis;
  return out;
}

}  // namespace tavrel::contents
