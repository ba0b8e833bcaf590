// A byte-preserving streaming HTML rewriter driven by CSS selectors. Every
// byte that no rule edits is copied to the output unchanged; a rule sees each
// matching start tag as an Element and may change, add or remove markup there.
// It knows nothing of e-books.
//
//   std::vector<html::Rule> rules;
//   rules.push_back({"img[src]", [](html::Element& e) { e.set_attribute("src", "data:..."); }});
//   rules.push_back({"link", [](html::Element& e) -> Status { return check(e); }});
//   std::string out;
//   auto status = html::rewrite(input, rules, out);  // or into any ByteSink
#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/byte_sink.h"
#include "base/error.h"

namespace tavrel::html {

// A matched start tag, valid only while its handler runs.
class Element {
 public:
  virtual ~Element() = default;
  // The tag name as written in the markup.
  virtual std::string_view tag_name() const = 0;
  // The value exactly as written (without its quotes, character references
  // not decoded; empty for an attribute without value), or nothing when the
  // element has no such attribute. Names match ASCII-case-insensitively.
  virtual std::optional<std::string_view> get_attribute(std::string_view name) const = 0;
  // The start tag's attributes as written, in source order, duplicates kept:
  // each name as written and its value as get_attribute gives it. Edits do
  // not change them.
  virtual std::size_t attribute_count() const = 0;
  virtual std::string_view attribute_name(std::size_t index) const = 0;
  virtual std::string_view attribute_value(std::size_t index) const = 0;
  // Removes every attribute of that name, its duplicates too (the browser
  // ignores them, but would read the next in its place).
  virtual void remove_attribute(std::string_view name) = 0;
  // Replaces the value where the attribute stands (written in double quotes),
  // or adds the attribute at the end of the tag when it is absent. Taken by
  // value so that a large value (a data: URI) is moved, not copied.
  virtual void set_attribute(std::string_view name, std::string value) = 0;
  // As set_attribute, but the value is written straight into the output when
  // the start tag is, by `value`, so that a value the size of an image is
  // never held whole. What it writes must hold no double quote. Until then
  // get_attribute() yields an empty value for it. A writer that fails (it
  // reads what it writes, and the read failed) ends the rewrite with its
  // error.
  using ValueWriter = std::function<Status(ByteSink&)>;
  virtual void set_attribute_streamed(std::string_view name, ValueWriter value) = 0;
  // HTML inserted directly before the start tag / directly after the element
  // (after the start tag for an element without content).
  virtual void before(std::string_view html) = 0;
  virtual void after(std::string_view html) = 0;
  // HTML inserted directly after the start tag, ahead of anything prepended
  // earlier. Only meaningful when can_have_content().
  virtual void prepend(std::string_view html) = 0;
  // As prepend, the HTML written by `html` into the output when the start tag
  // is written.
  virtual void prepend_streamed(ValueWriter html) = 0;
  // Removes the start tag and, where the element has them, its content and
  // end tag.
  virtual void remove() = 0;
  // False for void elements (img, link, ...) and self-closing foreign ones.
  virtual bool can_have_content() const = 0;
  // Whether the element lies inside SVG or MathML content, an HTML element
  // at an integration point included.
  virtual bool in_foreign_content() const = 0;
  // Follows the element's content: `handlers.text` receives each run of text
  // in it as written (character references not decoded; the text of script,
  // style, textarea and the like, comments and CDATA sections left out), in
  // document order, and `handlers.end` is called once where the element ends,
  // found as for after(). Only meaningful when can_have_content().
  struct TextHandlers {
    std::function<void(std::string_view)> text;
    std::function<void()> end;
  };
  virtual void on_text(TextHandlers handlers) = 0;
};

// What a rule does at a matching start tag: a function of the Element that
// returns Status when it can fail, or nothing when it cannot.
class ElementHandler {
 public:
  ElementHandler() = default;
  // Implicit, so that a rule takes a lambda as it stands.
  template <class F>
  requires std::invocable<F&, Element&> &&
      (!std::same_as<std::decay_t<F>, ElementHandler>)ElementHandler(F handler) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, Element&>>) {
      run_ = [handler = std::move(handler)](Element& element) mutable -> Status {
        handler(element);
        return {};
      };
    } else {
      run_ = std::move(handler);
    }
  }

  [[nodiscard]] Status operator()(Element& element) const { return run_(element); }
  explicit operator bool() const { return static_cast<bool>(run_); }

 private:
  std::function<Status(Element&)> run_;
};

struct Rule {
  std::string selector;  // type selector (or "*") with [attr] and [attr="value"] parts
  ElementHandler handler;
  // Retired once it has matched an element: its handler runs at most once,
  // and from then on it no longer keeps strict parsing strict.
  bool once = false;
  // Put on top of a refusal of strict parsing that only rules with this same
  // context called for (empty: none), so that the error can say whose work
  // the markup stopped.
  std::string refusal_context = {};
  // False for a rule that only looks and may miss what lies past a place
  // whose parsing state cannot be settled: it never calls for a refusal.
  bool keeps_parsing_strict = true;
};

// Selectors are matched against the start tag as written, rules in
// registration order; each matching rule's handler runs in turn and sees the
// edits of the ones before it. Repeated before() calls add in call order,
// repeated after() and prepend() calls put the later text nearer the tag. No
// handler runs inside an element that a handler removed. An element inside
// SVG or MathML content ends where the tree builder ends it: at its end tag,
// with its parent, or at a start tag that leaves foreign content. An HTML
// element outside is followed to its end tag by counting same-named tags;
// after() or remove() on an HTML element whose end tag may be omitted (p, li,
// td, ...) fails. A refusal of strict parsing happens only when a rule still
// needs the parsing state: it waits for the end of an element it edited
// (after, remove, on_text), or it is not retired and the rest of the input
// mentions its element; otherwise the rest is copied.
//
// Rewrites the whole of `input` into `out`, as it goes. Fails when a selector
// does not parse, when a handler or a streamed writer fails (its error
// unchanged), or when the
// markup's parsing state cannot be settled while streaming; what was written
// until then stays written.
[[nodiscard]] Status rewrite(std::string_view input, std::span<const Rule> rules, ByteSink& out);
// The same, appended to a string.
[[nodiscard]] Status rewrite(std::string_view input, std::span<const Rule> rules, std::string& out);

}  // namespace tavrel::html
