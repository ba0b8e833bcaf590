// The HTML tokenizer under the rewriter: it finds where tags, comments,
// doctypes and CDATA sections are, as the WHATWG HTML tokenizer would, and
// reports them as byte ranges into the input. Nothing is decoded or copied:
// character references stay as written, text is whatever lies between two
// tokens. Parse errors are not reported; the tokenizer recovers from them as
// the HTML standard says and carries on.
//
// Which text state follows a start tag is the tree builder's business, so the
// caller sets it (see ContentTracker):
//
//   Tokenizer tokenizer(input);
//   Token token;
//   for (tokenizer.next(token); token.kind != TokenKind::EndOfInput; tokenizer.next(token)) {
//     if (token.kind == TokenKind::StartTag) tokenizer.set_text_state(...);
//   }
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::html {

// A range of bytes [begin, end) of the input.
struct Span {
  size_t begin = 0;
  size_t end = 0;

  size_t size() const { return end - begin; }
  bool empty() const { return begin == end; }
  std::string_view in(std::string_view input) const { return input.substr(begin, end - begin); }
};

struct Attribute {
  Span name;
  // The value as written, with its quotes if it has them. Empty when the
  // attribute has no value; then it marks where a value would start.
  Span value;
  bool has_equals = false;

  // The value without its quotes.
  std::string_view unquoted_value(std::string_view input) const;
};

enum class TokenKind {
  StartTag,
  EndTag,
  Comment,
  Doctype,
  Cdata,
  // Bytes that the standard's tokenizer drops without a token: "</>" and a
  // tag cut off by the end of the input.
  Dropped,
  EndOfInput,
};

struct Token {
  TokenKind kind = TokenKind::EndOfInput;
  Span whole;                         // every byte of the token
  Span name;                          // tag name, or doctype name (empty when it has none)
  Span content;                       // text of a comment or CDATA section
  std::vector<Attribute> attributes;  // of tags, in source order, duplicates kept
  bool self_closing = false;
};

// The tokenizer states in which text is read; which one applies after a start
// tag is decided by the caller.
enum class TextState {
  Data,
  Rcdata,
  Rawtext,
  ScriptData,
  Plaintext,
  CdataSection,
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view input) : input_(input) {}
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  // Applies from the current position on; the next token resets it to Data.
  void set_text_state(TextState state) { state_ = state; }
  // The name that closes RCDATA, RAWTEXT and script data; a start tag sets it.
  void set_last_start_tag(std::string_view name) {
    last_start_tag_owned_ = name;
    last_start_tag_ = last_start_tag_owned_;
  }
  // Whether "<![CDATA[" opens a CDATA section (only in foreign content).
  void set_cdata_allowed(bool allowed) { cdata_allowed_ = allowed; }

  // Reads the next token after the text that precedes it. At the end the
  // token is EndOfInput with an empty span at the end of the input.
  void next(Token& token);

  // Where the text after the last token starts.
  size_t position() const { return pos_; }

 private:
  void data(Token& token);
  bool tag_open(size_t lt, Token& token);
  bool end_tag_open(size_t lt, Token& token);
  void markup_declaration_open(size_t lt, Token& token);
  void bogus_comment(size_t lt, size_t content_begin, Token& token);
  void comment_start(size_t lt, Token& token);
  void doctype(size_t lt, Token& token);
  void cdata_section(size_t begin, size_t content_begin, Token& token);
  // The attribute states of a tag whose name ends at `p`.
  void tag_name(size_t lt, size_t name_begin, TokenKind kind, Token& token);
  void attributes(size_t lt, size_t p, Token& token);
  void rcdata_or_rawtext(Token& token);
  void script_data(Token& token);
  // Whether an appropriate end tag starts at `lt` ("</" and the last start
  // tag's name, then whitespace, "/" or ">").
  bool appropriate_end_tag_at(size_t lt) const;
  void end_tag_in_text(size_t lt, Token& token);
  void end_of_input(Token& token);

  std::string_view input_;
  size_t pos_ = 0;
  TextState state_ = TextState::Data;
  bool cdata_allowed_ = false;
  std::string_view last_start_tag_;
  std::string last_start_tag_owned_;
};

}  // namespace tavrel::html
