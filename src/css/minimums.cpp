#include "css/minimums.h"

#include <array>
#include <optional>

#include "base/ascii.h"

namespace tavrel::css {
namespace {

struct Names {
  std::string_view property;
  std::string_view variable;
};

Names names_of(Minimum minimum) {
  if (minimum == Minimum::LineHeight) return {"line-height", "var(--min-line-height)"};
  return {"font-size", "var(--min-font-size)"};
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_html_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_html_space(text.back())) text.remove_suffix(1);
  return text;
}

// The value with its comments taken out, and where a comment begins that the
// value leaves open (it goes on on the next line), if one does.
struct Uncommented {
  std::string text;
  std::optional<std::size_t> open_comment;
};

Uncommented without_comments(std::string_view value) {
  Uncommented out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = value.find("/*", at);
    if (start == std::string_view::npos) {
      out.text += value.substr(at);
      return out;
    }
    out.text += value.substr(at, start - at);
    const std::size_t end = value.find("*/", start + 2);
    if (end == std::string_view::npos) {
      out.open_comment = start;
      return out;
    }
    out.text += ' ';
    at = end + 2;
  }
}

// Takes a final "!important" (any letter case, spaces around the "!") off
// `value`; whether there was one.
bool take_priority(std::string_view& value) {
  constexpr std::string_view kImportant = "important";
  if (value.size() < kImportant.size() ||
      !equals_ignoring_case(value.substr(value.size() - kImportant.size()), kImportant))
    return false;
  std::string_view rest = trim(value.substr(0, value.size() - kImportant.size()));
  if (rest.empty() || rest.back() != '!') return false;
  value = trim(rest.substr(0, rest.size() - 1));
  return true;
}

// The keywords that every property takes: each of them is as good as the
// book's value (they inherit, or give the initial size).
bool is_css_wide_keyword(std::string_view keyword) {
  for (std::string_view k : {"inherit", "initial", "unset", "revert", "revert-layer"})
    if (keyword == k) return true;
  return false;
}

// The size a keyword stands for, in a form max() takes: the absolute font
// sizes as the scale of CSS has them over the reader's medium size (1rem),
// the relative ones by the browsers' factor, and the normal line height.
std::optional<std::string_view> size_of_keyword(Minimum minimum, std::string_view keyword) {
  if (minimum == Minimum::LineHeight) {
    if (keyword == "normal") return "1.2";
    return std::nullopt;
  }
  struct Size {
    std::string_view keyword, size;
  };
  static constexpr std::array<Size, 10> kSizes = {{
      {"xx-small", "0.6rem"},
      {"x-small", "0.75rem"},
      {"small", "calc(1rem * 8 / 9)"},
      {"medium", "1rem"},
      {"large", "1.2rem"},
      {"x-large", "1.5rem"},
      {"xx-large", "2rem"},
      {"xxx-large", "3rem"},
      {"larger", "1.2em"},
      {"smaller", "calc(1em / 1.2)"},
  }};
  for (const Size& s : kSizes)
    if (s.keyword == keyword) return s.size;
  return std::nullopt;
}

// Whether max() takes the value as it is: a number, a length or a
// percentage, or a mathematical function or a variable that may give one.
bool max_takes(std::string_view value) {
  const auto starts_number = [](std::string_view v) {
    return !v.empty() && (is_ascii_digit(v[0]) || v[0] == '.');
  };
  if (starts_number(value)) return true;
  if ((value[0] == '+' || value[0] == '-') && starts_number(value.substr(1))) return true;
  for (std::string_view function : {"calc(", "min(", "max(", "clamp(", "var(", "env("}) {
    if (value.size() >= function.size() &&
        equals_ignoring_case(value.substr(0, function.size()), function))
      return true;
  }
  return false;
}

}  // namespace

bool write_raised_to_minimum(std::string_view indent, Minimum minimum, std::string_view value,
                             std::string& out) {
  const Names names = names_of(minimum);
  const Uncommented uncommented = without_comments(value);
  std::string_view plain = trim(uncommented.text);
  const bool important = take_priority(plain);
  if (plain.empty()) return false;
  const std::string_view priority = important ? " !important" : "";
  const std::string keyword = ascii_lower(plain);

  // "max(V, var(--min-...))" and the priority.
  const auto write_max = [&](std::string_view inside) {
    out += "max(";
    out += inside;
    out += ", ";
    out += names.variable;
    out += ")";
    out += priority;
  };
  out += indent;
  out += names.property;
  out += ": ";
  if (is_css_wide_keyword(keyword)) {
    out += plain;
    out += priority;
    out += "; /* tavrel */";
  } else if (const auto size = size_of_keyword(minimum, keyword)) {
    write_max(*size);
    out += "; /* was ";
    out += names.property;
    out += ": ";
    out += plain;
    out += " */ /* tavrel */";
  } else if (max_takes(plain)) {
    // As the book wrote it, spaces and closed comments included, where
    // nothing stands in the way.
    write_max(important || uncommented.open_comment ? plain : value);
    out += "; /* tavrel */";
  } else {
    // A value max() may not take: the book's declaration first, for the
    // browser to keep should it drop the max() one.
    out += plain;
    out += priority;
    out += "; ";
    out += names.property;
    out += ": ";
    write_max(plain);
    out += "; /* tavrel */";
  }
  if (uncommented.open_comment) {
    out += ' ';
    out += value.substr(*uncommented.open_comment);
  }
  return true;
}

}  // namespace tavrel::css
