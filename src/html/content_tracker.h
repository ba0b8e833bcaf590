// The part of the HTML tree builder that the tokenizer depends on, kept as
// small as streaming allows: after each start tag it says which text state
// follows (RCDATA for title, script data for script, ...), whether CDATA
// sections are recognised (only in SVG and MathML content), and whether the
// element can have content. For that it follows entry into and exit from SVG
// and MathML content, with the HTML integration points and the start tags that
// break out of foreign content.
//
// Where the answer would need the whole tree (a stray end tag inside SVG, a
// raw-text element inside a select, a frameset document), it fails rather
// than guess; after a failure the tracker must not be used again.
//
//   ContentTracker tracker;
//   auto effect = tracker.start_tag(input, token);
//   if (!effect) return fail(std::move(effect.error()));
//   tokenizer.set_text_state(effect->text_state);
//   tokenizer.set_cdata_allowed(tracker.cdata_allowed());
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "html/tokenizer.h"

namespace tavrel::html {

enum class Namespace { Html, Svg, MathMl };

struct StartTagEffect {
  TextState text_state = TextState::Data;
  // False for void elements and for self-closing SVG, MathML, svg and math.
  bool has_content = true;
  Namespace ns = Namespace::Html;
  // The start tag ended SVG or MathML content, as the tree builder ends it
  // at some HTML start tags (<meta>, <p>, <font color>, ...).
  bool left_foreign_content = false;
};

class ContentTracker {
 public:
  ContentTracker() = default;
  ContentTracker(const ContentTracker&) = delete;
  ContentTracker& operator=(const ContentTracker&) = delete;

  [[nodiscard]] Result<StartTagEffect> start_tag(std::string_view input, const Token& token);
  [[nodiscard]] Status end_tag(std::string_view input, const Token& token);
  // Whether the current node is an SVG or MathML element.
  bool cdata_allowed() const { return !stack_.empty() && stack_.back().ns != Namespace::Html; }
  bool in_foreign_content() const { return !stack_.empty(); }

  // The elements the tracker follows: from the outermost svg or math element
  // inwards, so 0 outside foreign content. After a start tag with content the
  // element itself is number depth() - 1 while depth() > 0.
  std::size_t depth() const { return stack_.size(); }
  // The least depth during the last start_tag() or end_tag(): the elements
  // from this number on have ended there.
  std::size_t shallowest() const { return shallowest_; }

 private:
  // An open element from the outermost svg or math element inwards; HTML
  // elements are kept only inside integration points.
  // Kept small: hostile markup can open millions of foreign elements.
  struct Frame {
    Namespace ns;
    std::uint32_t name_id;  // into names_
    bool html_integration_point = false;
    bool mathml_text_integration_point = false;
    bool annotation_xml = false;
  };

  Result<StartTagEffect> html_start_tag(const std::string& name, const Token& token);
  Result<StartTagEffect> foreign_start_tag(std::string_view input, const std::string& name,
                                           const Token& token);
  Status html_end_tag(const std::string& name, const Token& token);
  Status foreign_end_tag(const std::string& name, const Token& token);

  // The ASCII-lower-case names of open elements, each stored once.
  std::uint32_t intern(const std::string& name);
  const std::string& name_of(const Frame& frame) const { return names_[frame.name_id]; }
  // Whether an element of that name is on the stack: an end tag that names
  // none is settled without walking the stack, which hostile markup can make
  // as deep as the document is long.
  bool is_open(const std::string& name) const;

  // Every change of the stack goes through these, which keep open_counts_.
  void push(Frame frame);
  void pop();
  void truncate(std::size_t size);

  std::vector<Frame> stack_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t> name_ids_;
  std::vector<std::uint32_t> open_counts_;  // by name id: frames on the stack
  std::size_t shallowest_ = 0;
  bool in_select_ = false;
  std::string name_;  // the current tag's name in lower case
};

}  // namespace tavrel::html
