#include "css/minimums.h"

#include <array>
#include <optional>

#include "base/ascii.h"

namespace tavrel::css {
namespace {

struct Names {
  std::string_view property;
  std::string_view variable;
  std::string_view variable_as_length;  // for a minimum that is a number
};

Names names_of(Minimum minimum) {
  if (minimum == Minimum::LineHeight)
    return {"line-height", "var(--min-line-height)", "calc(var(--min-line-height) * 1em)"};
  return {"font-size", "var(--min-font-size)", "calc(var(--min-font-size) * 1em)"};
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

struct KeywordSize {
  std::string_view size;
  SizeKind kind;
};

// The size a keyword stands for, in a form max() takes: the absolute font
// sizes as the browsers' table has them over the reader's medium size
// (1rem; 13/16 of it for small), the relative ones by the browsers' factor,
// and the normal line height.
std::optional<KeywordSize> size_of_keyword(Minimum minimum, std::string_view keyword) {
  if (minimum == Minimum::LineHeight) {
    if (keyword == "normal") return KeywordSize{"1.2", SizeKind::Number};
    return std::nullopt;
  }
  struct Size {
    std::string_view keyword, size;
  };
  static constexpr std::array<Size, 10> kSizes = {{
      {"xx-small", "0.5625rem"},
      {"x-small", "0.625rem"},
      {"small", "0.8125rem"},
      {"medium", "1rem"},
      {"large", "1.125rem"},
      {"x-large", "1.5rem"},
      {"xx-large", "2rem"},
      {"xxx-large", "3rem"},
      {"larger", "1.2em"},
      {"smaller", "calc(1em / 1.2)"},
  }};
  for (const Size& s : kSizes)
    if (s.keyword == keyword) return KeywordSize{s.size, SizeKind::Length};
  return std::nullopt;
}

// Where the number that starts at `at` in `text` ends (a sign, digits with a
// dot, an exponent), or `at` when none starts there.
std::size_t number_end(std::string_view text, std::size_t at) {
  std::size_t p = at;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
  const std::size_t digits = p;
  while (p < text.size() && is_ascii_digit(text[p])) ++p;
  if (p + 1 < text.size() && text[p] == '.' && is_ascii_digit(text[p + 1])) {
    ++p;
    while (p < text.size() && is_ascii_digit(text[p])) ++p;
  }
  if (p == digits) return at;
  if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
    std::size_t q = p + 1;
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) ++q;
    if (q < text.size() && is_ascii_digit(text[q])) {
      while (q < text.size() && is_ascii_digit(text[q])) ++q;
      p = q;
    }
  }
  return p;
}

// The kind of the number that ends at `end` in `text`: what follows it.
SizeKind kind_after_number(std::string_view text, std::size_t end) {
  if (end < text.size() && (text[end] == '%' || is_ascii_alpha(text[end]))) return SizeKind::Length;
  return SizeKind::Number;
}

bool is_letter_of_name(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

SizeKind size_kind(std::string_view value) {
  value = trim(value);
  if (value.empty()) return SizeKind::Unknown;
  if (const std::size_t end = number_end(value, 0); end > 0) {
    std::size_t unit = end;
    if (unit < value.size() && value[unit] == '%') {
      ++unit;
    } else {
      while (unit < value.size() && is_ascii_alpha(value[unit])) ++unit;
    }
    if (unit != value.size()) return SizeKind::Unknown;
    return kind_after_number(value, end);
  }
  // A mathematical function is a length if any of its numbers is one. A
  // variable inside could be either.
  const std::string lower = ascii_lower(value);
  bool function = false;
  for (std::string_view name : {"calc(", "min(", "max(", "clamp("})
    function = function || lower.starts_with(name);
  if (!function || !lower.ends_with(')')) return SizeKind::Unknown;
  for (std::string_view name : {"var(", "env(", "attr("})
    if (lower.find(name) != std::string::npos) return SizeKind::Unknown;
  SizeKind kind = SizeKind::Number;
  for (std::size_t p = 0; p < lower.size();) {
    // A number starts after anything but a name's letters ("-" is a sign).
    const bool starts_here = (p == 0 || !is_letter_of_name(lower[p - 1])) &&
                             (is_ascii_digit(lower[p]) || lower[p] == '.');
    const std::size_t end = starts_here ? number_end(lower, p) : p;
    if (end == p) {
      ++p;
      continue;
    }
    if (kind_after_number(lower, end) == SizeKind::Length) kind = SizeKind::Length;
    p = end;
  }
  return kind;
}

bool write_raised_to_minimum(std::string_view indent, Minimum minimum, std::string_view value,
                             SizeKind minimum_kind, std::string& out) {
  const Names names = names_of(minimum);
  const Uncommented uncommented = without_comments(value);
  std::string_view plain = trim(uncommented.text);
  const bool important = take_priority(plain);
  if (plain.empty()) return false;
  const std::string_view priority = important ? " !important" : "";
  const std::string keyword = ascii_lower(plain);

  const auto begin = [&] {
    out += indent;
    out += names.property;
    out += ": ";
  };
  const auto end = [&] {
    if (!uncommented.open_comment) return;
    out += ' ';
    out += value.substr(*uncommented.open_comment);
  };
  if (is_css_wide_keyword(keyword)) {
    begin();
    out += plain;
    out += priority;
    out += "; /* tavrel */";
    end();
    return true;
  }

  // The book's side of the max(): the size a keyword stands for, else the
  // value as the book wrote it, spaces and closed comments included, where
  // nothing stands in the way.
  const std::optional<KeywordSize> keyword_size = size_of_keyword(minimum, keyword);
  std::string book = std::string(keyword_size                            ? keyword_size->size
                                 : important || uncommented.open_comment ? plain
                                                                         : value);
  const SizeKind kind = keyword_size ? keyword_size->kind : size_kind(plain);
  std::string_view reader = names.variable;
  if (kind == SizeKind::Unknown || minimum_kind == SizeKind::Unknown) return false;
  if (kind != minimum_kind) {
    // A line height that is a number means that many times the element's
    // own font size; no other property takes both kinds.
    if (minimum != Minimum::LineHeight) return false;
    if (kind == SizeKind::Number) {
      const std::string number(trim(book));
      book = number_end(number, 0) == number.size() ? number + "em" : "calc(" + number + " * 1em)";
    } else {
      reader = names.variable_as_length;
    }
  }

  begin();
  out += "max(";
  out += book;
  out += ", ";
  out += reader;
  out += ")";
  out += priority;
  if (keyword_size) {
    out += "; /* was ";
    out += names.property;
    out += ": ";
    out += plain;
    out += " */ /* tavrel */";
  } else {
    out += "; /* tavrel */";
  }
  end();
  return true;
}

}  // namespace tavrel::css
