// The Element a rule's handler sees: it records what the handlers ask for at
// one start tag, and writes the start tag back with those edits, every byte
// that no edit touches kept as it was. Used by the rewriter only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/rewriter.h"
#include "html/tokenizer.h"

namespace tavrel::html {

class ElementEdits final : public Element {
 public:
  // A new value or prepended text: the text, or what writes it when the tag
  // is written.
  struct Value {
    std::string text;
    ValueWriter writer;
  };

  // Starts over for `token` of `input`, which must outlive the use.
  void reset(std::string_view input, const Token& token, bool has_content, bool in_foreign_content);

  std::string_view tag_name() const override { return token_->name.in(input_); }
  std::optional<std::string_view> get_attribute(std::string_view name) const override;
  std::size_t attribute_count() const override { return token_->attributes.size(); }
  std::string_view attribute_name(std::size_t index) const override {
    return token_->attributes[index].name.in(input_);
  }
  std::string_view attribute_value(std::size_t index) const override {
    return token_->attributes[index].unquoted_value(input_);
  }
  void remove_attribute(std::string_view name) override;
  void set_attribute(std::string_view name, std::string value) override;
  void set_attribute_streamed(std::string_view name, ValueWriter value) override;
  void before(std::string_view html) override { before_.append(html); }
  void after(std::string_view html) override {
    after_.insert(0, html);
    ++waiting_edits_;
  }
  void prepend(std::string_view html) override {
    prepended_.insert(prepended_.begin(), Value{std::string(html), nullptr});
  }
  void prepend_streamed(ValueWriter html) override {
    prepended_.insert(prepended_.begin(), Value{std::string(), std::move(html)});
  }
  void remove() override {
    removed_ = true;
    ++waiting_edits_;
  }
  bool can_have_content() const override { return has_content_; }
  bool in_foreign_content() const override { return in_foreign_content_; }
  void on_text(TextHandlers handlers) override {
    text_ = std::move(handlers);
    ++waiting_edits_;
  }

  bool changed() const {
    return removed_ || follows_text() || !before_.empty() || !after_.empty() ||
           !prepended_.empty() || !replaced_.empty() || !added_.empty() ||
           !removed_attributes_.empty();
  }
  bool removed() const { return removed_; }
  // How many calls so far ask for the element's end (after, remove,
  // on_text), so that the rewriter can tell which rules wait for it.
  std::size_t waiting_edits() const { return waiting_edits_; }
  bool follows_text() const { return static_cast<bool>(text_.text); }
  TextHandlers take_text_handlers() { return std::exchange(text_, {}); }
  const std::string& before_html() const { return before_; }
  const std::string& after_html() const { return after_; }
  // Writes what was prepended; fails with the first failing writer's error.
  [[nodiscard]] Status write_prepended(ByteSink& out) const;
  // Writes the start tag with its attribute edits; fails as write_prepended.
  [[nodiscard]] Status write_start_tag(ByteSink& out) const;

 private:
  void set(std::string_view name, Value value);
  // The first attribute of that name not removed, by index into the token's
  // attributes.
  std::optional<size_t> find(std::string_view name) const;
  bool is_removed(size_t index) const;

  std::string_view input_;
  const Token* token_ = nullptr;
  bool has_content_ = true;
  bool in_foreign_content_ = false;
  bool removed_ = false;
  std::size_t waiting_edits_ = 0;
  TextHandlers text_;
  std::string before_;
  std::string after_;
  std::vector<Value> prepended_;                      // in output order
  std::vector<std::pair<size_t, Value>> replaced_;    // attribute index, new value
  std::vector<std::pair<std::string, Value>> added_;  // name, value
  std::vector<size_t> removed_attributes_;            // attribute indexes, in any order
};

}  // namespace tavrel::html
