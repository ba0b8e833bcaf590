#include "html/content_tracker.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <initializer_list>

#include "base/ascii.h"

namespace tavrel::html {
namespace {

// Single bits, so that a name can carry several: input has kVoid and kSelectCloser, 1 + 64 = 65.
enum : unsigned {
  kVoid = 1,
  kRcdata = 2,
  kRawtext = 4,
  kScript = 8,
  kPlaintext = 16,
  kForeignRoot = 32,   // svg, math
  kSelectCloser = 64,  // start tags that end an open select
  kRefusedInSelect = 128,
  kFrameset = 256,
};

struct NameClass {
  std::string_view name;
  unsigned flags;
};

// HTML-namespace start tags that matter to the tokenizer. "image" is
// turned into "img" by the tree builder, so it is void as well.
constexpr NameClass kHtmlNames[] = {
    {"area", kVoid},
    {"base", kVoid},
    {"basefont", kVoid},
    {"bgsound", kVoid},
    {"br", kVoid},
    {"col", kVoid},
    {"embed", kVoid},
    {"frame", kVoid},
    {"hr", kVoid},
    {"image", kVoid},
    {"img", kVoid},
    {"input", kVoid | kSelectCloser},
    {"keygen", kVoid | kSelectCloser},
    {"link", kVoid},
    {"meta", kVoid},
    {"param", kVoid},
    {"source", kVoid},
    {"track", kVoid},
    {"wbr", kVoid},
    {"title", kRcdata | kRefusedInSelect},
    {"textarea", kRcdata | kSelectCloser},
    {"style", kRawtext | kRefusedInSelect},
    {"xmp", kRawtext | kRefusedInSelect},
    {"iframe", kRawtext | kRefusedInSelect},
    {"noembed", kRawtext | kRefusedInSelect},
    {"noframes", kRawtext | kRefusedInSelect},
    {"noscript", kRawtext | kRefusedInSelect},
    {"script", kScript},
    {"plaintext", kPlaintext | kRefusedInSelect},
    {"svg", kForeignRoot | kRefusedInSelect},
    {"math", kForeignRoot | kRefusedInSelect},
    {"select", kSelectCloser},
    {"frameset", kFrameset},
};

// The names by a slot of their own, found from a name's length and its
// first two and last letters (any case): every start tag costs one look and
// at most one comparison. The table is built when compiled, and compiling
// fails should two of the names ever share a slot.
constexpr std::size_t kNameSlots = 128;

constexpr std::size_t name_slot(std::string_view name) {
  const auto letter = [&](std::size_t i) { return static_cast<unsigned char>(name[i] | 0x20); };
  const std::size_t second = name.size() > 1 ? letter(1) : 0;
  return (name.size() + letter(0) + second * 5 + letter(name.size() - 1) * 6) % kNameSlots;
}

struct NameSlots {
  std::array<const NameClass*, kNameSlots> slots{};
};

consteval NameSlots make_name_slots() {
  NameSlots table;
  for (const NameClass& c : kHtmlNames) {
    const std::size_t slot = name_slot(c.name);
    if (table.slots[slot] != nullptr) throw "two names share a slot: change name_slot";
    table.slots[slot] = &c;
  }
  return table;
}

constexpr NameSlots kNameTable = make_name_slots();

// Matches `name` as written, ignoring ASCII case.
unsigned html_flags(std::string_view name) {
  if (name.empty()) return 0;
  const NameClass* c = kNameTable.slots[name_slot(name)];
  return c != nullptr && equals_ignoring_case(c->name, name) ? c->flags : 0;
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  // The comparison is exact, so callers must pass names already in lower case.
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The start tags that leave foreign content ("in foreign content" rules).
bool breaks_out_of_foreign_content(std::string_view name) {
  return one_of(
      name, {"b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
             "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
             "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
             "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
             "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"});
}

// Start tags that close an open p element ("close a p element").
bool closes_p(std::string_view name) {
  return one_of(
      name,
      {"address", "article", "aside",    "blockquote", "center",   "details", "dialog",  "dir",
       "div",     "dl",      "fieldset", "figcaption", "figure",   "footer",  "header",  "hgroup",
       "main",    "menu",    "nav",      "ol",         "p",        "section", "summary", "ul",
       "h1",      "h2",      "h3",       "h4",         "h5",       "h6",      "pre",     "listing",
       "form",    "table",   "hr",       "xmp",        "plaintext"});
}

// Elements whose end tag "generate implied end tags" may supply.
bool has_implied_end_tag(std::string_view name) {
  return one_of(name, {"dd", "dt", "li", "optgroup", "option", "p", "rb", "rp", "rt", "rtc"});
}

const Attribute* find_attribute(std::string_view input, const Token& token, std::string_view name) {
  for (const Attribute& a : token.attributes) {
    // The first match wins, as in HTML, where a repeated attribute is dropped. The pointer leads
    // into the token and lives no longer than its attributes.
    if (equals_ignoring_case(a.name.in(input), name)) return &a;
  }
  return nullptr;
}

void lower_into(std::string_view name, std::string& out) {
  // Assigning to the caller's string lets its capacity be reused from tag to tag.
  out.assign(name);
  for (char& c : out) c = ascii_lower(c);
}

std::string_view namespace_name(Namespace ns) {
  switch (ns) {
    case Namespace::Html:
      return "html";
    case Namespace::Svg:
      return "svg";
    case Namespace::MathMl:
      return "math";
  }
  return "";
}

}  // namespace

Result<StartTagEffect> ContentTracker::start_tag(std::string_view input, const Token& token) {
  shallowest_ = stack_.size();
  // The common case, outside foreign content: most tags change nothing.
  if (stack_.empty() && html_flags(token.name.in(input)) == 0) return StartTagEffect{};
  lower_into(token.name.in(input), name_);
  if (!stack_.empty()) {
    const Frame& top = stack_.back();
    bool html_rules =
        top.ns == Namespace::Html || top.html_integration_point ||
        (top.mathml_text_integration_point && name_ != "mglyph" && name_ != "malignmark") ||
        (top.annotation_xml && name_ == "svg");
    if (!html_rules) {
      bool font_breakout = name_ == "font" && (find_attribute(input, token, "color") ||
                                               find_attribute(input, token, "face") ||
                                               find_attribute(input, token, "size"));
      if (!font_breakout && !breaks_out_of_foreign_content(name_)) {
        return foreign_start_tag(input, name_, token);
      }
      while (!stack_.empty() && stack_.back().ns != Namespace::Html &&
             !stack_.back().html_integration_point &&
             !stack_.back().mathml_text_integration_point) {
        pop();
      }
      auto effect = html_start_tag(name_, token);
      if (effect) effect->left_foreign_content = true;
      return effect;
    }
  }
  return html_start_tag(name_, token);
}

Result<StartTagEffect> ContentTracker::html_start_tag(const std::string& name, const Token& token) {
  unsigned flags = html_flags(name);
  if (flags & kFrameset) {
    return fail(fmt::format("<frameset> at byte {} starts a frameset document", token.whole.begin));
  }
  if (in_select_) {
    if (flags & kRefusedInSelect) {
      return fail(
          fmt::format("<{}> at byte {} stands inside a select element", name, token.whole.begin));
    }
    // Closing the select does not use up the tag: a textarea ends the select and still sets Rcdata
    // below.
    if (flags & kSelectCloser) {
      // A select start tag inside a select only closes the open one.
      in_select_ = false;
      if (name == "select") flags = 0;
    }
  } else if (name == "select") {
    in_select_ = true;
  }

  StartTagEffect effect;
  if (flags & kRcdata) effect.text_state = TextState::Rcdata;
  if (flags & kRawtext) effect.text_state = TextState::Rawtext;
  if (flags & kScript) effect.text_state = TextState::ScriptData;
  if (flags & kPlaintext) effect.text_state = TextState::Plaintext;
  // No end tag would ever pop a void element, so it must not get a frame.
  if (flags & kVoid) effect.has_content = false;
  if (flags & kForeignRoot) {
    // svg and math acknowledge the self-closing flag.
    effect.ns = name == "svg" ? Namespace::Svg : Namespace::MathMl;
    // A self-closed svg or math has no content and leaves the stack alone. For other HTML names
    // the slash is ignored, so a self-closed div still counts as open.
    effect.has_content = !token.self_closing;
    if (effect.has_content) push({effect.ns, intern(name)});
    return effect;
  }
  if (!stack_.empty() && effect.has_content) {
    // HTML content inside an integration point: follow it so that the end of
    // the integration point is found.
    Frame& top = stack_.back();
    // Only the top frame is looked at. With svg, foreignobject and p open, a div pops the p and
    // takes its place; an li directly after an open li does the same. The reference to the top
    // must not be used after the pop.
    if (top.ns == Namespace::Html &&
        ((name_of(top) == "p" && closes_p(name)) ||
         (name_of(top) == name && one_of(name, {"li", "dd", "dt", "option"})))) {
      pop();
    }
    push({Namespace::Html, intern(name)});
  }
  return effect;
}

Result<StartTagEffect> ContentTracker::foreign_start_tag(std::string_view input,
                                                         const std::string& name,
                                                         const Token& token) {
  // A foreign element takes the namespace of the current node. Its name is in lower case by now,
  // hence "foreignobject" below.
  Frame frame{stack_.back().ns, intern(name)};
  if (frame.ns == Namespace::Svg) {
    frame.html_integration_point = one_of(name, {"foreignobject", "desc", "title"});
  } else {
    frame.mathml_text_integration_point = one_of(name, {"mi", "mo", "mn", "ms", "mtext"});
    if (name == "annotation-xml") {
      frame.annotation_xml = true;
      if (const Attribute* encoding = find_attribute(input, token, "encoding")) {
        std::string_view value = encoding->unquoted_value(input);
        // The value is compared as written, so a character reference in it could hide a match and
        // with it an integration point; such input is refused.
        if (value.find('&') != std::string_view::npos) {
          return fail(fmt::format(
              "the encoding of <annotation-xml> at byte {} is written with a character reference",
              token.whole.begin));
        }
        frame.html_integration_point = equals_ignoring_case(value, "text/html") ||
                                       equals_ignoring_case(value, "application/xhtml+xml");
      }
    }
  }
  StartTagEffect effect;
  effect.ns = frame.ns;
  effect.has_content = !token.self_closing;
  if (effect.has_content) push(frame);
  return effect;
}

Status ContentTracker::end_tag(std::string_view input, const Token& token) {
  shallowest_ = stack_.size();
  if (stack_.empty()) {
    // With no frames open, the end of a select is the one thing that an end tag can change.
    if (in_select_ && equals_ignoring_case(token.name.in(input), "select")) in_select_ = false;
    return {};
  }
  lower_into(token.name.in(input), name_);
  if (stack_.back().ns == Namespace::Html) return html_end_tag(name_, token);
  return foreign_end_tag(name_, token);
}

// An end tag while the current node is an HTML element inside an
// integration point.
Status ContentTracker::html_end_tag(const std::string& name, const Token& token) {
  if (name == "select") in_select_ = false;
  auto left_open = [&] {
    return fail(fmt::format("</{}> at byte {} inside {} content follows HTML elements left open",
                            name, token.whole.begin, namespace_name(stack_.front().ns)));
  };
  // Nothing of that name is open: the HTML rules ignore the tag (the
  // integration point bounds every scope), unless it is a template, which
  // may be open outside the svg or math element.
  if (!is_open(name)) {
    if (name == "template") return left_open();
    return {};
  }
  // Testing before the decrement lets an unsigned index run down to 0 without wrapping: size 3
  // visits 2, 1, 0.
  for (size_t i = stack_.size(); i-- > 0;) {
    const Frame& frame = stack_[i];
    // Open only beyond the integration point: a foreign element that an
    // implied end tag might have exposed.
    if (frame.ns != Namespace::Html) return left_open();
    if (name_of(frame) == name) {
      // Everything above the match must be closable by implication. With div, li and p open,
      // </div> removes all three; with div and span it fails, because span needs its own end tag.
      bool implied = std::all_of(stack_.begin() + i + 1, stack_.end(),
                                 [&](const Frame& f) { return has_implied_end_tag(name_of(f)); });
      if (!implied) {
        return fail(fmt::format("</{}> at byte {} inside {} content closes misnested elements",
                                name, token.whole.begin, namespace_name(stack_.front().ns)));
      }
      truncate(i);
      return {};
    }
  }
  return {};
}

// The "in foreign content" rules for end tags.
Status ContentTracker::foreign_end_tag(const std::string& name, const Token& token) {
  // These two end tags break out of foreign content like the start tags that do. If an HTML
  // element is then current, it gets the HTML rules; otherwise no frame is left to close.
  if (name == "p" || name == "br") {
    while (!stack_.empty() && stack_.back().ns != Namespace::Html &&
           !stack_.back().html_integration_point && !stack_.back().mathml_text_integration_point) {
      pop();
    }
    if (!stack_.empty() && stack_.back().ns == Namespace::Html) return html_end_tag(name, token);
    return {};
  }
  if (is_open(name)) {
    for (size_t i = stack_.size(); i-- > 0;) {
      // An HTML element bounds the search: a match below it is not closed, and the tag ends in the
      // error after the loop.
      if (stack_[i].ns == Namespace::Html) break;
      if (name_of(stack_[i]) == name) {
        // Unlike the HTML rules, this closes whatever is still open inside: with svg, g and path
        // open, </g> leaves just svg.
        truncate(i);
        return {};
      }
    }
  }
  // The bottom frame is always an svg or math root, as nothing else is pushed on an empty stack,
  // so it names the outermost foreign content.
  return fail(fmt::format("</{}> at byte {} matches no open element of the {} content", name,
                          token.whole.begin, namespace_name(stack_.front().ns)));
}

std::uint32_t ContentTracker::intern(const std::string& name) {
  // Ids are dense indexes, 0 for the first name, 1 for the next. names_ and open_counts_ must grow
  // together, or an id would point past one of them.
  const auto [it, added] = name_ids_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
  if (added) {
    names_.push_back(name);
    open_counts_.push_back(0);
  }
  return it->second;
}

bool ContentTracker::is_open(const std::string& name) const {
  const auto it = name_ids_.find(name);
  // A count answers this without a walk over the stack, but it ignores namespaces: an SVG title
  // and an HTML title share one, so callers still check the frames.
  return it != name_ids_.end() && open_counts_[it->second] > 0;
}

void ContentTracker::push(Frame frame) {
  // The id must come from intern, which makes room for its count.
  ++open_counts_[frame.name_id];
  stack_.push_back(frame);
}

void ContentTracker::pop() {
  // The count is lowered first because the id is read from the frame about to go. The stack must
  // not be empty.
  --open_counts_[stack_.back().name_id];
  stack_.pop_back();
  shallowest_ = std::min(shallowest_, stack_.size());
}

// Goes through pop for each frame to keep the counts and the lowest depth right. The argument is
// the depth to keep, so passing a frame's index removes that frame too.
void ContentTracker::truncate(std::size_t size) {
  while (stack_.size() > size) pop();
}

}  // namespace tavrel::html
