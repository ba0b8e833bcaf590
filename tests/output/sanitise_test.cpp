/*
 * Checks the functions that make foreign text fit for HTML comments and style elements. Tables fix
 * the results of the single steps: redacting a conversion log, breaking comment terminators,
 * indenting lines and escaping style end tags. Random texts are then wrapped in real markup and
 * read by the HTML tokenizer, which must find the end at the final terminator or end tag. The
 * combined append_comment_block is compared with the single steps run in sequence, and the size
 * functions with the length of the text produced.
 */
#include "output/sanitise.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/utf8.h"
#include "html/tokenizer.h"
#include "output/broken_comment_end.h"

namespace tavrel::output {
namespace {

using testing::kBroken;
using testing::kBrokenBang;

// Where the HTML tokenizer ends the comment that `html` begins with.
std::size_t comment_end(std::string_view html) {
  html::Tokenizer tokenizer(html);
  html::Token token;
  tokenizer.next(token);
  // Zero means that no comment was found. It cannot be mistaken for success, because the caller
  // compares it with the size of a text that is not empty.
  return token.kind == html::TokenKind::Comment ? token.whole.end : 0;
}

struct Case {
  std::string_view name, input, want;
};

// A line starting with "InputFormatPlugin: " also decides the fate of the line after it: that one
// is shortened to "on […]" if it starts with "on ", and dropped otherwise. In the A, B, "on x"
// case, B is dropped without acting as a plugin line itself, so "on x" is an ordinary line and
// stays.
TEST(RedactConversionLog, RemovesThePathsOfInputAndOutput) {
  // The bytes E2 80 A6 are the UTF-8 form of the ellipsis U+2026. Results use plain line feeds:
  // one carriage return before a line end goes, and a last line without a line feed gets one.
  const Case cases[] = {
      {"empty text", "", ""},
      {"single line feed", "\n", "\n"},
      {"last line gets a line feed", "abc", "abc\n"},
      {"plugin line, then on line, with carriage returns",
       "InputFormatPlugin: EPUB Input running\r\non C:/Users/me/book.epub\r\n"
       "Parsing all content...\r\n",
       "InputFormatPlugin: EPUB Input running\non [\xE2\x80\xA6]\nParsing all content...\n"},
      {"line after plugin dropped when not on", "InputFormatPlugin: X\nsomething else\nnext\n",
       "InputFormatPlugin: X\nnext\n"},
      {"empty line after plugin dropped, on line then kept",
       "InputFormatPlugin: X\n\non C:/x.epub\n", "InputFormatPlugin: X\non C:/x.epub\n"},
      {"line after plugin never tested against the other rules",
       "InputFormatPlugin: A\nInputFormatPlugin: B\non x\n", "InputFormatPlugin: A\non x\n"},
      {"plugin line last", "InputFormatPlugin: X", "InputFormatPlugin: X\n"},
      {"on without space after plugin", "InputFormatPlugin: X\non\n", "InputFormatPlugin: X\n"},
      {"plugin prefix needs the space", "InputFormatPlugin:X\non y\n",
       "InputFormatPlugin:X\non y\n"},
      {"htmlz output", "HTMLZ output written to C:/Temp/a.htmlz\n",
       "HTMLZ output written to [\xE2\x80\xA6]\n"},
      {"output saved, three spaces, no final line feed", "x\nOutput saved to   C:/Temp/a.htmlz",
       "x\nOutput saved to [\xE2\x80\xA6]\n"},
      {"output saved without trailing space", "Output saved to\n", "Output saved to\n"},
      {"output saved with trailing space only", "Output saved to \n",
       "Output saved to [\xE2\x80\xA6]\n"},
      {"lower-case o", "output saved to x\n", "output saved to x\n"},
      {"carriage return of a last line without line feed", "a\r", "a\n"},
      {"only one carriage return removed", "a\r\r\n", "a\r\n"},
      {"carriage return inside a line kept", "a\rb\n", "a\rb\n"},
      {"empty lines kept", "a\n\n\nb\n", "a\n\n\nb\n"},
      {"crlf on an empty line", "\r\n", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(redact_conversion_log(c.input), c.want);
  }
}

TEST(BreakCommentTerminators, ReplacesEveryTerminatorAndNothingElse) {
  const std::string broken(kBroken);
  const std::string bang(kBrokenBang);
  // Case holds views, so the joined texts are named strings that outlive the table. A temporary
  // used there would leave a dangling view.
  const std::string cases_a_b = "a" + broken + "b";
  const std::string hyphen_then = "-" + broken;
  const std::string twice = broken + broken;
  const std::string spaced = broken + " " + broken;
  const std::string bang_a_b = "a" + bang + "b";
  const std::string hyphen_then_bang = "-" + bang;
  const std::string bang_then_arrow = bang + broken;
  const std::string bang_hyphens_arrow = "--!" + broken;
  const std::string nested_open_arrow = "<!" + broken;
  // A match takes just the characters of the terminator: in "--->" the first hyphen stays, and in
  // "--!-->" the leading "--!" stays while the arrow after it is replaced.
  const Case cases[] = {
      {"empty", "", ""},
      {"no terminator", "a--b->c", "a--b->c"},
      {"one arrow", "a-->b", cases_a_b},
      {"three hyphens", "--->", hyphen_then},
      {"space inside", "-- >", "-- >"},
      {"bang", "a--!>b", bang_a_b},
      {"three hyphens and bang", "---!>", hyphen_then_bang},
      {"bang then arrow", "--!>-->", bang_then_arrow},
      {"bang, hyphens, arrow", "--!-->", bang_hyphens_arrow},
      {"one hyphen and bang", "-!>", "-!>"},
      {"bang twice", "--!!>", "--!!>"},
      {"bang without greater-than", "--!", "--!"},
      {"nested comment start", "a<!--b", "a<!--b"},
      {"nested comment start closed at once", "<!-->", nested_open_arrow},
      {"adjacent arrows", "-->-->", twice},
      {"separated arrows", "--> -->", spaced},
      {"arrow alone", "-->", broken},
      {"bang alone", "--!>", bang},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(break_comment_terminators(c.input), c.want);
  }
}

// Breaking a terminator lengthens the text: "-->" grows from 3 to 31 characters and "--!>" from 4
// to 33, so 28 or 29 are added each time. Any size computed in advance has to include this.
TEST(BreakCommentTerminators, ReplacementsAreThirtyOneAndThirtyThreeCharacters) {
  EXPECT_EQ(kBroken.size(), 31u);
  EXPECT_EQ(kBrokenBang.size(), 33u);
  EXPECT_EQ(break_comment_terminators("-->"), kBroken);
  EXPECT_EQ(break_comment_terminators("--!>"), kBrokenBang);
}

TEST(BreakCommentTerminators, ResultNeverEndsAComment) {
  // Random texts over the characters that could form, hide or open a
  // terminator, checked by the HTML tokenizer: inside "<!--" and "-->" the
  // comment ends only at that final "-->".
  std::mt19937 random(20240601);
  // The hyphen fills three of the nine places, which makes runs of hyphens, and so terminators,
  // frequent.
  constexpr std::string_view kAlphabet = "->-!-<x\\ ";
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 24, ' ');
    for (char& c : text) c = kAlphabet[random() % kAlphabet.size()];
    const std::string result = break_comment_terminators(text);
    // The line feed after "<!--" matters: HTML ends a comment at once if its text begins with ">"
    // or "->", and the random text may do so.
    const std::string html = "<!--\n" + result + "\n-->";
    ASSERT_EQ(comment_end(html), html.size()) << "input: " << text;
    // Text without a terminator must come back unchanged, so breaking too much fails here just as
    // breaking too little fails above.
    if (text.find("-->") == std::string::npos && text.find("--!>") == std::string::npos) {
      ASSERT_EQ(result, text);
    }
  }
}

// The indent goes at the start and after each line feed, so n line feeds give n + 1 indents, even
// for empty text. A carriage return does not start a line.
TEST(IndentLines, PutsTheIndentBeforeEveryLine) {
  const Case cases[] = {
      {"two lines", "a\nb", "\t\ta\n\t\tb"},
      {"final line feed gets an indent", "a\n", "\t\ta\n\t\t"},
      {"empty text", "", "\t\t"},
      {"single line feed", "\n", "\t\t\n\t\t"},
      {"carriage returns stay", "a\r\nb\r", "\t\ta\r\n\t\tb\r"},
      {"empty lines", "\n\n", "\t\t\n\t\t\n\t\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(indent_lines(c.input, "\t\t"), c.want);
  }
  EXPECT_EQ(indent_lines("x\ny", "\t\t\t"), "\t\t\tx\n\t\t\ty");
  EXPECT_EQ(indent_lines("x\ny", ""), "x\ny");
}

// The one-pass block against the composition it stands for, on random bytes
// rich in what each step looks at: line ends, redaction prefixes,
// terminators and invalid UTF-8.
TEST(AppendCommentBlock, EqualsTheCompositionOfTheSteps) {
  // The pieces can also join into something new: "--" followed by ">" forms a terminator across a
  // boundary. Some are cut-off or invalid UTF-8 sequences, which decoding has to replace before
  // the other steps see the text.
  constexpr std::string_view kPieces[] = {"\n",
                                          "\r",
                                          "\r\n",
                                          "-",
                                          "--",
                                          "!",
                                          ">",
                                          "x",
                                          "-->",
                                          "--!>",
                                          "\xE2\x80",
                                          "\xFF",
                                          "\xC3\xA9",
                                          "on ",
                                          "on",
                                          "InputFormatPlugin: ",
                                          "HTMLZ output written to ",
                                          "Output saved to ",
                                          "\xE2\x80\xA6",
                                          "\xF0\x9F"};
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    for (int n = static_cast<int>(random() % 12); n > 0; --n)
      bytes += kPieces[random() % std::size(kPieces)];
    // One round in three runs without an indent.
    const std::string_view indent = round % 3 == 0 ? "" : "\t\t";
    SCOPED_TRACE(::testing::Message() << "input: " << ::testing::PrintToString(bytes));

    const std::string decoded = decode_utf8_lossy(bytes);
    const std::string plain = indent_lines(break_comment_terminators(decoded), indent);
    // The order matters: redaction looks for prefixes at the start of a line, so it has to run
    // before the indent is put there.
    const std::string log =
        indent_lines(break_comment_terminators(redact_conversion_log(decoded)), indent);
    // The text already in out must survive, since the block is appended. The sizes compared below
    // count the block without these five characters.
    std::string out = "head:";
    append_comment_block(out, bytes, Redaction::None, indent);
    ASSERT_EQ(out, "head:" + plain);
    ASSERT_EQ(comment_block_size(bytes, Redaction::None, indent), plain.size());
    out = "head:";
    append_comment_block(out, bytes, Redaction::ConversionLog, indent);
    ASSERT_EQ(out, "head:" + log);
    ASSERT_EQ(comment_block_size(bytes, Redaction::ConversionLog, indent), log.size());
  }
}

// A backslash goes between "<" and "/", and the letters keep their case, so seven characters
// become eight. In a CSS string "\/" still means "/", which leaves the value unchanged. The match
// ends at the name, so "</stylex" is escaped too, although HTML would not end the element there.
TEST(AppendStyleText, EscapesEveryStyleEndTag) {
  const Case cases[] = {
      {"empty", "", ""},
      {"no end tag", "p { content: \"</p>\" }", "p { content: \"</p>\" }"},
      {"end tag in a string", "a { font-family: \"x</style><b>\" }",
       "a { font-family: \"x<\\/style><b>\" }"},
      {"any letter case", "</STYLE></Style </sTyLe/", "<\\/STYLE><\\/Style <\\/sTyLe/"},
      {"whatever follows", "/* </stylex </style */", "/* <\\/stylex <\\/style */"},
      {"cut short", "</styl", "</styl"},
      {"twice in a row", "<</style</style", "<<\\/style<\\/style"},
      {"other end tags", "</script></s></", "</script></s></"},
      {"already escaped", "<\\/style", "<\\/style"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "<style>";
    append_style_text(out, c.input);
    EXPECT_EQ(out, "<style>" + std::string(c.want));
    EXPECT_EQ(style_text_size(c.input), c.want.size());
  }
}

TEST(AppendStyleText, ResultNeverEndsTheStyleElement) {
  // The HTML tokenizer reads the element's text as RAWTEXT: it must reach
  // the final end tag and nothing before it.
  std::mt19937 random(11);
  // End tags appear whole, in mixed case and in parts, so that "</" and "sTyle" can meet across a
  // boundary.
  constexpr std::string_view kPieces[] = {"<", "/", "</", "style", "STYLE", "sTyle",
                                          ">", " ", "\n", "\\",    "x",     "</style"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = static_cast<int>(random() % 10); n > 0; --n)
      text += kPieces[random() % std::size(kPieces)];
    std::string html = "<style>";
    append_style_text(html, text);
    // This is the offset at which the real end tag will begin; an earlier end tag would mean that
    // the text had closed the element.
    const std::size_t text_end = html.size();
    html += "</style>";
    html::Tokenizer tokenizer(html);
    html::Token token;
    tokenizer.next(token);
    ASSERT_EQ(token.kind, html::TokenKind::StartTag);
    // The tokenizer does not switch by itself here: the text state and the name of the open
    // element must be set after the start tag is read and before the next token. RAWTEXT ends only
    // at an end tag with that name.
    tokenizer.set_text_state(html::TextState::Rawtext);
    tokenizer.set_last_start_tag("style");
    tokenizer.next(token);
    ASSERT_EQ(token.kind, html::TokenKind::EndTag) << "input: " << text;
    ASSERT_EQ(token.whole.begin, text_end) << "input: " << text;
  }
}

}  // namespace
}  // namespace tavrel::output
