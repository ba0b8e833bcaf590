// An html::Element that records what a rule did to it, for testing rules
// without the rewriter.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "html/rewriter.h"

namespace tavrel::testing {

class FakeElement : public html::Element {
 public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;

  FakeElement(std::string tag_name, Attributes attributes, bool can_have_content = true)
      : attributes(attributes),
        as_written_(std::move(attributes)),
        tag_name_(std::move(tag_name)),
        can_have_content_(can_have_content) {}

  std::string_view tag_name() const override { return tag_name_; }

  std::optional<std::string_view> get_attribute(std::string_view name) const override {
    for (const auto& [n, v] : attributes) {
      if (n == name) return std::string_view(v);
    }
    return std::nullopt;
  }

  // As the start tag has them, whatever the rule changed since.
  std::size_t attribute_count() const override { return as_written_.size(); }
  std::string_view attribute_name(std::size_t index) const override {
    return as_written_[index].first;
  }
  std::string_view attribute_value(std::size_t index) const override {
    return as_written_[index].second;
  }
  void remove_attribute(std::string_view name) override {
    std::erase_if(attributes, [&](const auto& a) { return a.first == name; });
  }

  void set_attribute(std::string_view name, std::string value) override {
    for (auto& [n, v] : attributes) {
      if (n == name) {
        // A fresh string, so that a rule holding the old value's view would
        // read freed memory under the sanitizers.
        v = std::move(value);
        return;
      }
    }
    attributes.emplace_back(name, std::move(value));
  }

  // Written out at once, so that tests see the value as the output would.
  void set_attribute_streamed(std::string_view name, ValueWriter value) override {
    std::string text;
    StringSink sink(text);
    if (Status written = value(sink); !written) writer_error = written.error().message();
    set_attribute(name, std::move(text));
  }

  void prepend_streamed(ValueWriter html) override {
    std::string text;
    StringSink sink(text);
    if (Status written = html(sink); !written) writer_error = written.error().message();
    prepend(text);
  }

  void before(std::string_view html) override { inserted_before += html; }
  void after(std::string_view html) override { inserted_after += html; }
  void prepend(std::string_view html) override { prepended.insert(0, html); }
  void remove() override { removed = true; }
  bool can_have_content() const override { return can_have_content_; }
  bool in_foreign_content() const override { return false; }
  void on_text(TextHandlers handlers) override { text = std::move(handlers); }

  Attributes attributes;
  std::string inserted_before;
  std::string inserted_after;
  std::string prepended;
  bool removed = false;
  TextHandlers text;
  // The message of a streamed writer that failed.
  std::optional<std::string> writer_error;

 private:
  Attributes as_written_;
  std::string tag_name_;
  bool can_have_content_;
};

}  // namespace tavrel::testing
