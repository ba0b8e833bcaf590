#include "html/tokenizer.h"

#include <array>
#include <cstring>

#include "base/ascii.h"

namespace tavrel::html {
namespace {

// Byte classes for the tag states. CR counts as whitespace: the standard's
// input preprocessing turns it into a line feed before tokenizing.
enum : unsigned char {
  kWhitespace = 1,
  kAlpha = 2,
  kTagNameEnd = 4,        // whitespace, '/', '>'
  kAttributeNameEnd = 8,  // whitespace, '/', '>', '='
  kUnquotedEnd = 16,      // whitespace, '>'
};

constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> c{};
  for (unsigned char w : {'\t', '\n', '\f', '\r', ' '}) {
    c[w] |= kWhitespace | kTagNameEnd | kAttributeNameEnd | kUnquotedEnd;
  }
  for (int b = 'a'; b <= 'z'; ++b) c[b] |= kAlpha;
  for (int b = 'A'; b <= 'Z'; ++b) c[b] |= kAlpha;
  c['/'] |= kTagNameEnd | kAttributeNameEnd;
  c['>'] |= kTagNameEnd | kAttributeNameEnd | kUnquotedEnd;
  c['='] |= kAttributeNameEnd;
  return c;
}
constexpr std::array<unsigned char, 256> kClasses = make_classes();

bool is(char c, unsigned char cls) { return kClasses[static_cast<unsigned char>(c)] & cls; }

// Where `c` next occurs at or after `from`, or the end of `s`.
size_t find_byte(std::string_view s, size_t from, char c) {
  if (from >= s.size()) return s.size();
  const void* hit = std::memchr(s.data() + from, c, s.size() - from);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - s.data()) : s.size();
}

bool starts_with_ignoring_case(std::string_view s, size_t at, std::string_view prefix) {
  return s.size() - at >= prefix.size() &&
         equals_ignoring_case(s.substr(at, prefix.size()), prefix);
}

}  // namespace

std::string_view Attribute::unquoted_value(std::string_view input) const {
  std::string_view v = value.in(input);
  if (!v.empty() && (v.front() == '"' || v.front() == '\'')) {
    v.remove_prefix(1);
    if (!v.empty() && v.back() == input[value.begin]) v.remove_suffix(1);
  }
  return v;
}

void Tokenizer::next(Token& token) {
  token.attributes.clear();
  token.self_closing = false;
  token.name = {};
  token.content = {};
  TextState state = state_;
  state_ = TextState::Data;
  switch (state) {
    case TextState::Data:
      return data(token);
    case TextState::Rcdata:
    case TextState::Rawtext:
      return rcdata_or_rawtext(token);
    case TextState::ScriptData:
      return script_data(token);
    case TextState::Plaintext:
      pos_ = input_.size();
      return end_of_input(token);
    case TextState::CdataSection:
      return cdata_section(pos_, pos_, token);
  }
}

void Tokenizer::end_of_input(Token& token) {
  token.kind = TokenKind::EndOfInput;
  token.whole = {input_.size(), input_.size()};
}

// Data state: text up to the next '<' that opens something.
void Tokenizer::data(Token& token) {
  for (;;) {
    size_t lt = find_byte(input_, pos_, '<');
    if (lt == input_.size()) {
      pos_ = lt;
      return end_of_input(token);
    }
    if (tag_open(lt, token)) return;
  }
}

// Tag open state. Returns false when the '<' turned out to be text.
bool Tokenizer::tag_open(size_t lt, Token& token) {
  if (lt + 1 >= input_.size()) {
    pos_ = input_.size();
    return false;
  }
  char c = input_[lt + 1];
  if (c == '!') {
    markup_declaration_open(lt, token);
    return true;
  }
  if (c == '/') return end_tag_open(lt, token);
  if (is(c, kAlpha)) {
    tag_name(lt, lt + 1, TokenKind::StartTag, token);
    return true;
  }
  if (c == '?') {
    bogus_comment(lt, lt + 1, token);
    return true;
  }
  pos_ = lt + 1;
  return false;
}

// End tag open state.
bool Tokenizer::end_tag_open(size_t lt, Token& token) {
  if (lt + 2 >= input_.size()) {
    pos_ = input_.size();
    return false;
  }
  char c = input_[lt + 2];
  if (is(c, kAlpha)) {
    tag_name(lt, lt + 2, TokenKind::EndTag, token);
  } else if (c == '>') {
    token.kind = TokenKind::Dropped;
    token.whole = {lt, lt + 3};
    pos_ = lt + 3;
  } else {
    bogus_comment(lt, lt + 2, token);
  }
  return true;
}

// Markup declaration open state.
void Tokenizer::markup_declaration_open(size_t lt, Token& token) {
  size_t p = lt + 2;
  if (input_.substr(p, 2) == "--") return comment_start(lt, token);
  if (starts_with_ignoring_case(input_, p, "doctype")) return doctype(lt, token);
  if (cdata_allowed_ && input_.substr(p, 7) == "[CDATA[") return cdata_section(lt, p + 7, token);
  bogus_comment(lt, p, token);
}

// Bogus comment state: up to the next '>'.
void Tokenizer::bogus_comment(size_t lt, size_t content_begin, Token& token) {
  size_t gt = find_byte(input_, content_begin, '>');
  token.kind = TokenKind::Comment;
  token.content = {content_begin, gt};
  pos_ = gt == input_.size() ? gt : gt + 1;
  token.whole = {lt, pos_};
}

// Comment start, comment start dash, comment, comment end dash, comment end
// and comment end bang states. The content always is one run of input bytes,
// from after "<!--" to where the closing dashes start; `end` follows that
// place as the states go. (The comment less-than sign states only report
// nested-comment errors and change neither the content nor the end.)
void Tokenizer::comment_start(size_t lt, Token& token) {
  const size_t n = input_.size();
  const size_t begin = lt + 4;
  size_t p = begin;
  size_t end = begin;
  enum class State { Start, StartDash, Comment, EndDash, End, EndBang } state = State::Start;
  size_t close = 0;  // one past the token's last byte, once found
  while (close == 0) {
    if (p == n) {
      if (state == State::Comment || state == State::Start) end = n;
      close = n;
      break;
    }
    char c = input_[p];
    switch (state) {
      case State::Start:
        if (c == '-') {
          state = State::StartDash;
          ++p;
        } else if (c == '>') {
          end = begin;
          close = p + 1;
        } else {
          state = State::Comment;
        }
        break;
      case State::StartDash:
        if (c == '-') {
          end = begin;
          state = State::End;
          ++p;
        } else if (c == '>') {
          end = begin;
          close = p + 1;
        } else {
          state = State::Comment;
        }
        break;
      case State::Comment: {
        size_t dash = find_byte(input_, p, '-');
        if (dash == n) {
          p = n;
          break;
        }
        end = dash;
        p = dash + 1;
        state = State::EndDash;
        break;
      }
      case State::EndDash:
        if (c == '-') {
          state = State::End;
          ++p;
        } else {
          state = State::Comment;
        }
        break;
      case State::End:
        if (c == '>') {
          close = p + 1;
        } else if (c == '!') {
          state = State::EndBang;
          ++p;
        } else if (c == '-') {
          end = p - 1;
          ++p;
        } else {
          state = State::Comment;
        }
        break;
      case State::EndBang:
        if (c == '-') {
          end = p;
          state = State::EndDash;
          ++p;
        } else if (c == '>') {
          close = p + 1;
        } else {
          state = State::Comment;
        }
        break;
    }
  }
  token.kind = TokenKind::Comment;
  token.content = {begin, end};
  token.whole = {lt, close};
  pos_ = close;
}

// DOCTYPE states. Every one of them ends the token at '>' (some with a parse
// error), quoted identifiers included, so the end is simply the next '>'.
void Tokenizer::doctype(size_t lt, Token& token) {
  const size_t n = input_.size();
  size_t p = lt + 9;  // after "<!DOCTYPE"
  size_t gt = find_byte(input_, p, '>');
  // Before DOCTYPE name and DOCTYPE name states, for the name alone.
  while (p < gt && is(input_[p], kWhitespace)) ++p;
  size_t name_end = p;
  while (name_end < gt && !is(input_[name_end], kWhitespace)) ++name_end;
  token.kind = TokenKind::Doctype;
  token.name = {p, name_end};
  pos_ = gt == n ? n : gt + 1;
  token.whole = {lt, pos_};
}

// CDATA section state (and its bracket states): up to "]]>".
void Tokenizer::cdata_section(size_t begin, size_t content_begin, Token& token) {
  size_t end = input_.find("]]>", content_begin);
  token.kind = TokenKind::Cdata;
  if (end == std::string_view::npos) {
    token.content = {content_begin, input_.size()};
    pos_ = input_.size();
  } else {
    token.content = {content_begin, end};
    pos_ = end + 3;
  }
  token.whole = {begin, pos_};
}

// Tag name state.
void Tokenizer::tag_name(size_t lt, size_t name_begin, TokenKind kind, Token& token) {
  const size_t n = input_.size();
  size_t p = name_begin;
  while (p < n && !is(input_[p], kTagNameEnd)) ++p;
  token.kind = kind;
  token.name = {name_begin, p};
  attributes(lt, p, token);
  if (token.kind == TokenKind::StartTag) last_start_tag_ = token.name.in(input_);
}

// Before attribute name, attribute name, after attribute name, before
// attribute value, the three attribute value states, after attribute value
// (quoted) and self-closing start tag states, from `p` right after the tag
// name. A tag that the input cuts off is dropped, as the standard does.
void Tokenizer::attributes(size_t lt, size_t p, Token& token) {
  const size_t n = input_.size();
  enum class State {
    BeforeAttributeName,
    AttributeName,
    AfterAttributeName,
    BeforeAttributeValue,
    AttributeValueUnquoted,
    AfterAttributeValueQuoted,
    SelfClosingStartTag,
  };
  State state = State::BeforeAttributeName;
  // A new attribute whose name starts with the byte at `p` (even '=').
  auto begin_attribute = [&] {
    token.attributes.push_back({{p, p + 1}, {p + 1, p + 1}, false});
    ++p;
    state = State::AttributeName;
  };
  while (p < n) {
    char c = input_[p];
    switch (state) {
      case State::BeforeAttributeName:
        if (is(c, kWhitespace)) {
          ++p;
        } else if (c == '/') {
          state = State::SelfClosingStartTag;
          ++p;
        } else if (c == '>') {
          goto emit;
        } else {
          // '=' here starts a name that begins with '='.
          begin_attribute();
        }
        break;
      case State::AttributeName: {
        while (p < n && !is(input_[p], kAttributeNameEnd)) ++p;
        Attribute& a = token.attributes.back();
        a.name.end = p;
        a.value = {p, p};
        state = State::AfterAttributeName;
        break;
      }
      case State::AfterAttributeName:
        if (is(c, kWhitespace)) {
          ++p;
        } else if (c == '/') {
          state = State::SelfClosingStartTag;
          ++p;
        } else if (c == '=') {
          token.attributes.back().has_equals = true;
          state = State::BeforeAttributeValue;
          ++p;
        } else if (c == '>') {
          goto emit;
        } else {
          begin_attribute();
        }
        break;
      case State::BeforeAttributeValue: {
        if (is(c, kWhitespace)) {
          ++p;
          break;
        }
        Attribute& a = token.attributes.back();
        a.value = {p, p};
        if (c == '"' || c == '\'') {
          // Attribute value (double-quoted) / (single-quoted) state.
          size_t quote = find_byte(input_, p + 1, c);
          if (quote == n) {
            p = n;
            break;
          }
          p = quote + 1;
          a.value.end = p;
          state = State::AfterAttributeValueQuoted;
        } else if (c == '>') {
          goto emit;  // missing attribute value
        } else {
          state = State::AttributeValueUnquoted;
        }
        break;
      }
      case State::AttributeValueUnquoted:
        while (p < n && !is(input_[p], kUnquotedEnd)) ++p;
        token.attributes.back().value.end = p;
        state = State::BeforeAttributeName;
        break;
      case State::AfterAttributeValueQuoted:
        if (is(c, kWhitespace)) {
          state = State::BeforeAttributeName;
          ++p;
        } else if (c == '/') {
          state = State::SelfClosingStartTag;
          ++p;
        } else if (c == '>') {
          goto emit;
        } else {
          state = State::BeforeAttributeName;  // reconsume
        }
        break;
      case State::SelfClosingStartTag:
        if (c == '>') {
          token.self_closing = true;
          goto emit;
        }
        state = State::BeforeAttributeName;  // reconsume
        break;
    }
  }
  // The input ended inside the tag.
  token.kind = TokenKind::Dropped;
  token.whole = {lt, n};
  token.attributes.clear();
  token.self_closing = false;
  pos_ = n;
  return;
emit:
  token.whole = {lt, p + 1};
  pos_ = p + 1;
}

bool Tokenizer::appropriate_end_tag_at(size_t lt) const {
  const size_t len = last_start_tag_.size();
  if (len == 0 || input_.size() - lt < len + 3 || input_[lt + 1] != '/') return false;
  return equals_ignoring_case(input_.substr(lt + 2, len), last_start_tag_) &&
         is(input_[lt + 2 + len], kTagNameEnd);
}

void Tokenizer::end_tag_in_text(size_t lt, Token& token) {
  size_t name_end = lt + 2 + last_start_tag_.size();
  token.kind = TokenKind::EndTag;
  token.name = {lt + 2, name_end};
  attributes(lt, name_end, token);
}

// RCDATA and RAWTEXT states with their less-than sign, end tag open and end
// tag name states: text up to an appropriate end tag. (Character references
// of RCDATA are not decoded and cannot end the text.)
void Tokenizer::rcdata_or_rawtext(Token& token) {
  for (size_t p = pos_;;) {
    size_t lt = find_byte(input_, p, '<');
    if (lt == input_.size()) {
      pos_ = lt;
      return end_of_input(token);
    }
    if (appropriate_end_tag_at(lt)) return end_tag_in_text(lt, token);
    p = lt + 1;
  }
}

// Script data state and its escaped and double-escaped states.
void Tokenizer::script_data(Token& token) {
  const size_t n = input_.size();
  enum class State {
    ScriptData,
    Escaped,
    EscapedDash,
    EscapedDashDash,
    DoubleEscaped,
    DoubleEscapedDash,
    DoubleEscapedDashDash,
  };
  State state = State::ScriptData;
  size_t p = pos_;
  // Script data double escape start / end: "script" as a whole word after
  // "<" or "</", followed by whitespace, '/' or '>'.
  auto script_word_at = [&](size_t at) {
    return starts_with_ignoring_case(input_, at, "script") && at + 6 < n &&
           is(input_[at + 6], kTagNameEnd);
  };
  while (p < n) {
    switch (state) {
      case State::ScriptData: {
        size_t lt = find_byte(input_, p, '<');
        if (lt == n) {
          p = n;
          break;
        }
        // Script data less-than sign state.
        if (appropriate_end_tag_at(lt)) return end_tag_in_text(lt, token);
        if (input_.substr(lt + 1, 3) == "!--") {
          // Script data escape start and escape start dash states: "<!--"
          // leads to script data escaped dash dash.
          p = lt + 4;
          state = State::EscapedDashDash;
        } else {
          p = lt + 1;
        }
        break;
      }
      case State::Escaped: {
        char c = input_[p];
        if (c == '-') {
          state = State::EscapedDash;
          ++p;
        } else if (c == '<') {
          goto escaped_less_than;
        } else {
          ++p;
        }
        break;
      }
      case State::EscapedDash:
      case State::EscapedDashDash: {
        char c = input_[p];
        if (c == '-') {
          state = State::EscapedDashDash;
          ++p;
        } else if (c == '<') {
          goto escaped_less_than;
        } else if (c == '>' && state == State::EscapedDashDash) {
          state = State::ScriptData;
          ++p;
        } else {
          state = State::Escaped;
          ++p;
        }
        break;
      }
      case State::DoubleEscaped:
      case State::DoubleEscapedDash:
      case State::DoubleEscapedDashDash: {
        char c = input_[p];
        if (c == '-') {
          state = state == State::DoubleEscaped ? State::DoubleEscapedDash
                                                : State::DoubleEscapedDashDash;
          ++p;
        } else if (c == '<') {
          // Script data double escaped less-than sign state, then double
          // escape end.
          if (p + 1 < n && input_[p + 1] == '/' && script_word_at(p + 2)) {
            p += 8;
            state = State::Escaped;
          } else {
            ++p;
            state = State::DoubleEscaped;
          }
        } else if (c == '>' && state == State::DoubleEscapedDashDash) {
          state = State::ScriptData;
          ++p;
        } else {
          state = State::DoubleEscaped;
          ++p;
        }
        break;
      }
    }
    continue;
  escaped_less_than:
    // Script data escaped less-than sign state, at the '<' at `p`.
    if (appropriate_end_tag_at(p)) return end_tag_in_text(p, token);
    if (script_word_at(p + 1)) {
      p += 7;
      state = State::DoubleEscaped;
    } else {
      ++p;
      state = State::Escaped;
    }
  }
  pos_ = n;
  end_of_input(token);
}

}  // namespace tavrel::html
