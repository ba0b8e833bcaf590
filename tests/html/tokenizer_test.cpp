/*
 * Checks which tags, comments, doctypes and CDATA sections the tokenizer finds in HTML, and the
 * spans it reports for them. The table of cases goes through `render`, which drives a tokenizer to
 * the end of the input and writes its tokens as one line to compare with the expected one. Tokens
 * hold positions, so each name or value is looked up in the same string the tokenizer was given.
 * Text gets no token of its own: it is what lies between two tokens. The caller sets the text
 * state, such as RCDATA or script data, before it asks for the next token.
 */
#include "html/tokenizer.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::html {
namespace {

// The tokens of `input` in a compact form: text as "'...'", start tags as
// "<name attr=value ...>" (values as written, "/" for self-closing), end tags
// as "</name>", "#comment(...)", "!doctype(name)", "cdata(...)", "dropped(...)".
std::string render(std::string_view input, TextState initial = TextState::Data,
                   bool cdata_allowed = false) {
  Tokenizer tokenizer(input);
  // The state, the CDATA flag and the last start tag's name have to be set before the first
  // `next`, since they decide how the first characters are read: `<img src=x>` is a tag in Data
  // and text in Rcdata.
  tokenizer.set_text_state(initial);
  tokenizer.set_cdata_allowed(cdata_allowed);
  // As if the element that opened the text state had just been read.
  if (initial == TextState::Rcdata) tokenizer.set_last_start_tag("title");
  if (initial == TextState::Rawtext) tokenizer.set_last_start_tag("style");
  if (initial == TextState::ScriptData) tokenizer.set_last_start_tag("script");
  std::string out;
  size_t pos = 0;
  // One token is filled again and again, so `next` must leave nothing of the one before: in `a<p
  // class=x>b</p>` the end tag is expected without the class.
  Token token;
  for (;;) {
    tokenizer.next(token);
    // Input passed over since the last token is text. For `a</>b` the dropped token spans 1 to 4,
    // which gives 'a' before it; the end of input lies at 5, so the 'b' at 4 is written as well.
    if (token.whole.begin > pos) {
      out += "'" + std::string(input.substr(pos, token.whole.begin - pos)) + "' ";
    }
    pos = token.whole.end;
    switch (token.kind) {
      case TokenKind::StartTag:
      case TokenKind::EndTag:
        out += token.kind == TokenKind::StartTag ? "<" : "</";
        out += token.name.in(input);
        for (const Attribute& a : token.attributes) {
          out += " " + std::string(a.name.in(input));
          // `has_equals` keeps `<a b=>` apart from `<a b>`, as the value is empty in both.
          if (a.has_equals) out += "=" + std::string(a.value.in(input));
        }
        out += token.self_closing ? "/> " : "> ";
        break;
      case TokenKind::Comment:
        out += "#comment(" + std::string(token.content.in(input)) + ") ";
        break;
      case TokenKind::Doctype:
        out += "!doctype(" + std::string(token.name.in(input)) + ") ";
        break;
      case TokenKind::Cdata:
        out += "cdata(" + std::string(token.content.in(input)) + ") ";
        break;
      case TokenKind::Dropped:
        out += "dropped(" + std::string(token.whole.in(input)) + ") ";
        break;
      case TokenKind::EndOfInput:
        // Each piece ends with a space, so the last space is cut off; empty input yields no piece
        // and nothing to cut.
        if (!out.empty()) out.pop_back();
        return out;
    }
  }
}

struct TokenCase {
  std::string_view name;
  std::string_view input;
  std::string_view want;
  // Cases that name no state are read as ordinary markup, with CDATA sections off.
  TextState state = TextState::Data;
  bool cdata_allowed = false;
};

// Names and values are expected as written: `<a b=1 B=2>` keeps both attributes and `&amp;` stays.
// A tag cut off by the end of the input comes out as Dropped with its whole source, while a lone
// `<` there stays text. In script data, `<!--<script>` makes the next `</script>` part of the text
// and a later one ends it, unless `-->` comes first.
TEST(Tokenizer, FindsTokensAsTheStandardDoes) {
  const TokenCase cases[] = {
      {"plain tag", "a<p class=x>b</p>", "'a' <p class=x> 'b' </p>"},
      {"quoted greater-than in a value", "<a b='c>d'>", "<a b='c>d'>"},
      {"double-quoted value", "<a b=\"c'>d\" e>", "<a b=\"c'>d\" e>"},
      {"unquoted value ends at greater-than", "<a b=c>d>", "<a b=c> 'd>'"},
      {"unquoted value keeps quotes and slash", "<a b=c\"d/>", "<a b=c\"d/>"},
      {"self-closing", "<br/>", "<br/>"},
      {"slash then space is not self-closing", "<br / >", "<br>"},
      {"missing value", "<a b=>", "<a b=>"},
      {"equals starts an attribute name", "<a =b>", "<a =b>"},
      {"no space between attributes", "<a b=\"1\"c=2>", "<a b=\"1\" c=2>"},
      {"duplicate attributes are all kept", "<a b=1 B=2>", "<a b=1 B=2>"},
      {"character reference kept as written", "<a href=\"?a=1&amp;b=2\">&lt;",
       "<a href=\"?a=1&amp;b=2\"> '&lt;'"},
      {"empty end tag is dropped", "a</>b", "'a' dropped(</>) 'b'"},
      {"less-than before a non-letter is text", "a < b <3", "'a < b <3'"},
      {"end tag open before a digit is a bogus comment", "</3>", "#comment(3)"},
      {"processing instruction is a bogus comment", "<?xml v?>", "#comment(?xml v?)"},
      {"bang is a bogus comment", "<!x>", "#comment(x)"},
      {"abrupt empty comment", "<!-->x", "#comment() 'x'"},
      {"abrupt empty comment with a dash", "<!--->x", "#comment() 'x'"},
      {"comment", "<!-- a -- b -->", "#comment( a -- b )"},
      {"comment ended by --!>", "<!--a--!>b", "#comment(a) 'b'"},
      {"comment with dashes before its end", "<!--a--->", "#comment(a-)"},
      {"comment with --! inside", "<!--a--!b-->", "#comment(a--!b)"},
      {"comment cut off", "<!--a-", "#comment(a)"},
      {"doctype", "<!DOCTYPE html>x", "!doctype(html) 'x'"},
      {"doctype with quoted identifiers", "<!doctype html PUBLIC \"a\" 'b'>", "!doctype(html)"},
      {"doctype ends at a quoted greater-than", "<!DOCTYPE a \"b>c\">", "!doctype(a) 'c\">'"},
      {"cdata outside foreign content is a bogus comment", "<![CDATA[x]]>", "#comment([CDATA[x]])"},
      {"cdata in foreign content", "<![CDATA[<img>]]>x", "cdata(<img>) 'x'", TextState::Data, true},
      {"unterminated tag is dropped", "a<img src=\"x", "'a' dropped(<img src=\"x)"},
      {"unterminated tag name is dropped", "a<img", "'a' dropped(<img)"},
      {"less-than at the end is text", "a<", "'a<'"},
      {"CRLF inside a tag is whitespace", "<a\r\nb=1\r\n>", "<a b=1>"},
      {"uppercase names kept as written", "<DIV Class=X></Div>", "<DIV Class=X> </Div>"},
      {"rcdata ends at its end tag only", "<img src=x></title>", "'<img src=x>' </title>",
       TextState::Rcdata},
      {"rawtext ignores other end tags", "</b></style >", "'</b>' </style>", TextState::Rawtext},
      {"end tag in rawtext can carry attributes", "a</style x='>'>", "'a' </style x='>'>",
       TextState::Rawtext},
      {"longer name is not the end tag", "</styles></style>", "'</styles>' </style>",
       TextState::Rawtext},
      {"script data", "if (a<b) x();</script>", "'if (a<b) x();' </script>", TextState::ScriptData},
      {"escaped script data ends at its end tag", "<!--x</script>-->", "'<!--x' </script> '-->'",
       TextState::ScriptData},
      {"double-escaped script data", "<!--<script></script>-->x</script>",
       "'<!--<script></script>-->x' </script>", TextState::ScriptData},
      {"double escape needs script as a whole word", "<!--<scripts></script>",
       "'<!--<scripts>' </script>", TextState::ScriptData},
      {"escape ends at -->", "<!--<script>--></script>", "'<!--<script>-->' </script>",
       TextState::ScriptData},
      {"plaintext never ends", "</plaintext><b>", "'</plaintext><b>'", TextState::Plaintext},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render(c.input, c.state, c.cdata_allowed), c.want);
  }
}

// Here the name comes from a start tag the tokenizer read itself, and case does not count: after
// `<title>`, `</b>` is text and `</TITLE>` is the end tag. The state must be set between the two
// calls to `next`, or `</b>` would be read as a tag.
TEST(Tokenizer, EndTagInTextNeedsTheLastStartTagsName) {
  std::string_view input = "<title>a</b></TITLE>c";
  Tokenizer tokenizer(input);
  Token token;
  tokenizer.next(token);
  ASSERT_EQ(token.kind, TokenKind::StartTag);
  tokenizer.set_text_state(TextState::Rcdata);
  tokenizer.next(token);
  ASSERT_EQ(token.kind, TokenKind::EndTag);
  EXPECT_EQ(token.whole.in(input), "</TITLE>");
  // `<title>` is 7 bytes long, so the text begins at 7 and runs to the end tag at 12.
  EXPECT_EQ(input.substr(7, token.whole.begin - 7), "a</b>");
}

// `value` covers the quotes, `unquoted_value` does not. The spaces around the equals sign belong
// to neither the name nor the value, though `whole` runs over them.
TEST(Tokenizer, AttributeSpansCoverNamesAndQuotedValues) {
  std::string_view input = "<img  SRC = \"a.png\" alt checked=''>";
  Tokenizer tokenizer(input);
  Token token;
  tokenizer.next(token);
  ASSERT_EQ(token.attributes.size(), 3u);
  EXPECT_EQ(token.name.in(input), "img");
  EXPECT_EQ(token.attributes[0].name.in(input), "SRC");
  EXPECT_EQ(token.attributes[0].value.in(input), "\"a.png\"");
  EXPECT_EQ(token.attributes[0].unquoted_value(input), "a.png");
  EXPECT_FALSE(token.attributes[1].has_equals);
  // `alt` has no value at all, while `checked=''` has one made of two quotes, which is empty only
  // once they are taken off.
  EXPECT_TRUE(token.attributes[1].value.empty());
  EXPECT_EQ(token.attributes[2].unquoted_value(input), "");
  EXPECT_EQ(token.whole.in(input), input);
}

}  // namespace
}  // namespace tavrel::html
