#include "html/element_edits.h"

#include <algorithm>

#include "base/ascii.h"

namespace tavrel::html {
namespace {

// Only the double quote is replaced, since it alone would end the value: a"b becomes "a&quot;b".
// An ampersand passes through as it is, so character references in the value keep their meaning.
void write_quoted(ByteSink& out, std::string_view value) {
  out.write("\"");
  for (size_t p = 0;;) {
    size_t quote = value.find('"', p);
    if (quote == std::string_view::npos) {
      out.write(value.substr(p));
      break;
    }
    out.write(value.substr(p, quote - p));
    out.write("&quot;");
    p = quote + 1;
  }
  out.write("\"");
}

}  // namespace

void ElementEdits::reset(std::string_view input, const Token& token, bool has_content,
                         bool in_foreign_content) {
  input_ = input;
  token_ = &token;
  has_content_ = has_content;
  in_foreign_content_ = in_foreign_content;
  removed_ = false;
  waiting_edits_ = 0;
  text_ = {};
  before_.clear();
  after_.clear();
  prepended_.clear();
  replaced_.clear();
  added_.clear();
  removed_attributes_.clear();
}

std::optional<size_t> ElementEdits::find(std::string_view name) const {
  const auto& attributes = token_->attributes;
  for (size_t i = 0; i < attributes.size(); ++i) {
    if (equals_ignoring_case(attributes[i].name.in(input_), name) && !is_removed(i)) return i;
  }
  return std::nullopt;
}

bool ElementEdits::is_removed(size_t index) const {
  return std::find(removed_attributes_.begin(), removed_attributes_.end(), index) !=
         removed_attributes_.end();
}

void ElementEdits::remove_attribute(std::string_view name) {
  const auto& attributes = token_->attributes;
  for (size_t i = 0; i < attributes.size(); ++i) {
    if (!equals_ignoring_case(attributes[i].name.in(input_), name) || is_removed(i)) continue;
    removed_attributes_.push_back(i);
    std::erase_if(replaced_, [i](const auto& r) { return r.first == i; });
  }
  std::erase_if(added_, [&](const auto& a) { return equals_ignoring_case(a.first, name); });
}

// Edits are looked up before the token's own value, so a later handler sees what an earlier one
// set.
std::optional<std::string_view> ElementEdits::get_attribute(std::string_view name) const {
  if (auto index = find(name)) {
    for (const auto& [i, value] : replaced_) {
      if (i == *index) return std::string_view(value.text);
    }
    return token_->attributes[*index].unquoted_value(input_);
  }
  for (const auto& [added_name, value] : added_) {
    if (equals_ignoring_case(added_name, name)) return std::string_view(value.text);
  }
  return std::nullopt;
}

void ElementEdits::set_attribute(std::string_view name, std::string value) {
  set(name, Value{std::move(value), nullptr});
}

void ElementEdits::set_attribute_streamed(std::string_view name, ValueWriter value) {
  set(name, Value{std::string(), std::move(value)});
}

// A name lands in either replaced_ or added_, and once at most: the token decides which, and it
// does not change between resets. Setting a name again overwrites the earlier value, so the last
// handler wins.
void ElementEdits::set(std::string_view name, Value value) {
  if (auto index = find(name)) {
    for (auto& [i, replaced] : replaced_) {
      if (i == *index) {
        replaced = std::move(value);
        return;
      }
    }
    replaced_.emplace_back(*index, std::move(value));
    return;
  }
  for (auto& [added_name, added_value] : added_) {
    if (equals_ignoring_case(added_name, name)) {
      added_value = std::move(value);
      return;
    }
  }
  added_.emplace_back(name, std::move(value));
}

// A failing writer stops the loop, but the pieces before it are already in the sink.
Status ElementEdits::write_prepended(ByteSink& out) const {
  for (const Value& piece : prepended_) {
    if (piece.writer) {
      if (Status written = piece.writer(out); !written) return written;
    } else if (!piece.text.empty()) {
      out.write(piece.text);
    }
  }
  return {};
}

Status ElementEdits::write_start_tag(ByteSink& out) const {
  const Token& token = *token_;
  auto copy = [&](size_t from, size_t to) {
    if (to > from) out.write(input_.substr(from, to - from));
  };
  auto write_value = [&](const Value& value) -> Status {
    if (!value.writer) {
      write_quoted(out, value.text);
      return {};
    }
    out.write("\"");
    if (Status written = value.writer(out); !written) return written;
    out.write("\"");
    return {};
  };
  // Where each attribute's bytes end.
  auto end_of = [](const Attribute& a) {
    if (!a.value.empty()) return a.value.end;
    return a.has_equals ? a.value.begin : a.name.end;
  };
  // In attribute order, without copying the (possibly huge) values: a
  // replaced value, or a removed attribute (value null).
  std::vector<std::pair<size_t, const Value*>> edits;
  edits.reserve(replaced_.size() + removed_attributes_.size());
  for (const auto& [index, value] : replaced_) edits.emplace_back(index, &value);
  for (const size_t index : removed_attributes_) edits.emplace_back(index, nullptr);
  std::sort(edits.begin(), edits.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t p = token.whole.begin;
  for (const auto& [index, value] : edits) {
    const Attribute& a = token.attributes[index];
    if (value == nullptr) {
      // The attribute and the space before it, unless an unquoted value comes
      // before: that keeps the space after it (and the attribute the space
      // after, so that there is one), or a "/" that followed would join the
      // value and the tag would no longer close itself.
      bool after_unquoted = false;
      size_t gap = token.name.end;
      if (index > 0) {
        const Attribute& before = token.attributes[index - 1];
        after_unquoted = !before.value.empty() && input_[before.value.begin] != '"' &&
                         input_[before.value.begin] != '\'';
        gap = after_unquoted ? a.name.begin : end_of(before);
      }
      copy(p, std::max(p, gap));
      p = std::max(p, end_of(a));
      if (after_unquoted) {
        while (p < token.whole.end && is_html_space(input_[p])) ++p;
        continue;
      }
      // NOTE: what followed it without a space would otherwise join the tag
      // name or the value before: `<iframe srcdoc="..."title=t>` would become
      // an element of another name, whose content is markup, not text.
      const char next = input_[p];
      if (!is_html_space(next) && next != '/' && next != '>') out.write(" ");
      continue;
    }
    if (!a.value.empty()) {
      copy(p, a.value.begin);
      p = a.value.end;
    } else if (a.has_equals) {
      copy(p, a.value.begin);
      p = a.value.begin;
    } else {
      copy(p, a.name.end);
      out.write("=");
      p = a.name.end;
    }
    if (Status written = write_value(*value); !written) return written;
  }
  // New attributes go before the closing ">" or "/>".
  size_t close = token.whole.end - (token.self_closing ? 2 : 1);
  copy(p, close);
  if (!added_.empty()) {
    if (!token.attributes.empty()) {
      // After "name=" with nothing behind it, a new attribute would be read
      // as that value: give it an empty one first.
      size_t last = token.attributes.size() - 1;
      const Attribute& a = token.attributes[last];
      bool last_edited = !edits.empty() && edits.back().first == last;
      if (a.has_equals && a.value.empty() && !last_edited) out.write("\"\"");
    }
    for (const auto& [name, value] : added_) {
      out.write(" ");
      out.write(name);
      out.write("=");
      if (Status written = write_value(value); !written) return written;
    }
  }
  copy(close, token.whole.end);
  return {};
}

}  // namespace tavrel::html
