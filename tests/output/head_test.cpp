/*
 * Checks the text that goes into the head of an output: the header comment with its report on the
 * book, the security policy, the style element, the scripts and the user's extra head. Inputs
 * holds the data and passes it to assemble_head, which returns two parts; the book stylesheet is
 * written between them. Tests compare either the whole head with a fixture or one stretch of it
 * cut out by between(). Several feed in text from outside and check that it cannot end the comment
 * or the style element early.
 */
#include "output/head.h"

#include <gtest/gtest.h>

#include <string>

#include "base/version.h"
#include "html/tokenizer.h"
#include "output/base_stylesheet.h"
#include "output/broken_comment_end.h"
#include "output/document_start.h"
#include "output/format.h"
#include "output/page_scripts.h"
#include "output/polyfill.h"
#include "output/sanitise.h"
#include "platform/files.h"

namespace tavrel::output {
namespace {

using testing::kBroken;
using testing::kBrokenBang;

// Owns everything a HeadInputs refers to; every input starts out empty.
struct Inputs {
  std::filesystem::path ebook_path = "book.epub";
  std::string append_head;
  TextFragmentsPolyfill text_fragments_polyfill = TextFragmentsPolyfill::None;
  PageSettings page;
  std::uint64_t input_size = 0;
  std::string calibre_stdout, calibre_stderr, metadata_opf, book_stylesheet, reader_styles;
  std::string theme_element, reader_script;
  // These sets have no defined order, so the sorted lists in the head have to come from
  // assemble_head.
  std::unordered_set<std::string> unreferenced, missing;
  css::FontStacks font_stacks;
  std::vector<std::string> repairs, left_out;
  std::string contents_note;
  BookScripts book_scripts;

  // The whole head, the book stylesheet between its parts as the document's
  // rewrite writes it.
  std::string head() const {
    // The book stylesheet is not an input of assemble_head. It goes through write_style_text here,
    // which is what keeps a closing style tag within it from taking effect.
    const HeadText text = parts();
    std::string out = text.before_stylesheet;
    StringSink sink(out);
    write_style_text(sink, book_stylesheet);
    return out + text.after_stylesheet;
  }

  HeadText parts() const {
    // Designated initialisers must follow the order in which the fields of HeadInputs are
    // declared, so a new field has to be added here at its matching place.
    return assemble_head({.ebook_path = ebook_path,
                          .append_head = append_head,
                          .text_fragments_polyfill = text_fragments_polyfill,
                          .page = page,
                          .input_size = input_size,
                          .calibre_stdout = calibre_stdout,
                          .calibre_stderr = calibre_stderr,
                          .metadata_opf = metadata_opf,
                          .unreferenced = unreferenced,
                          .missing = missing,
                          .font_stacks = font_stacks,
                          .reader_styles = reader_styles,
                          .repairs = repairs,
                          .left_out = left_out,
                          .contents_note = contents_note,
                          .book_scripts = book_scripts,
                          .theme_element = theme_element,
                          .reader_script = reader_script});
  }
};

std::string fixture(std::string_view name) {
  // The path starts from the source folder fixed at build time, so the tests do not depend on the
  // folder they are run from.
  auto text = platform::read_whole_file(std::string(TAVREL_SOURCE_DIR "/tests/fixtures/output/") +
                                        std::string(name));
  // An ASSERT macro needs a function that returns void, so a missing fixture is recorded as a
  // failure and an empty text is returned, which then fails the comparison too.
  EXPECT_TRUE(text.has_value()) << name;
  std::string out = text ? *text : std::string();
  // The fixtures hold "@VERSION@" where the program writes its version.
  const std::string_view placeholder = "@VERSION@";
  // The search goes on behind the version just written, so the inserted text is never searched for
  // the placeholder again.
  for (std::size_t at = out.find(placeholder); at != std::string::npos;
       at = out.find(placeholder, at + kVersion.size())) {
    out.replace(at, placeholder.size(), kVersion);
  }
  return out;
}

// The text between `before` and the next `after` in `head`.
std::string between(const std::string& head, std::string_view before, std::string_view after) {
  const std::size_t start = head.find(before);
  // The markers make a failed comparison say which of the two limits was not found, instead of
  // showing an empty text.
  if (start == std::string::npos) return "<missing start>";
  // The search for the end begins behind the start text, so the two cannot overlap. In "a: 7\n"
  // with "a: " and "\n" the start is 0 and the end 4, which leaves 4 - 0 - 3 = 1 character, "7".
  const std::size_t end = head.find(after, start + before.size());
  if (end == std::string::npos) return "<missing end>";
  return head.substr(start + before.size(), end - start - before.size());
}

TEST(AssembleHead, MatchesTheWholeExpectedTextWithoutPolyfill) {
  Inputs in;
  in.ebook_path = "/books/My Book.epub";
  in.input_size = 123456;
  in.metadata_opf = "<?xml version='1.0' encoding='utf-8'?>\n<package>\n</package>\n";
  in.unreferenced = {"cover.jpeg"};
  in.missing = {"a.png2", "Images/b.png", "a.png"};
  // The key without a value stands for the stacks whose font class is unknown; they are listed
  // first.
  in.font_stacks[std::nullopt] = {"\"Foo Sans\""};
  in.font_stacks[css::FontClass::Serif] = {"Georgia, serif", "\"Times New Roman\", serif"};
  in.font_stacks[css::FontClass::Monospace] = {"Courier"};
  in.calibre_stderr = "warning: x\n";
  // The log mixes carriage returns, a run of spaces and two paths, so that the fixture covers how
  // its lines are cleaned up.
  in.calibre_stdout =
      "Converting input\r\nInputFormatPlugin: EPUB Input running\r\non /books/My Book.epub\r\n"
      "Output saved to   /tmp/tavrel-abc.htmlz\r\n";
  in.book_stylesheet =
      ".calibre {\n    line-height: max(1.2, var(--min-line-height)) /* tavrel */;\n}";
  EXPECT_EQ(in.head(), fixture("head_none.txt"));
}

TEST(AssembleHead, MatchesTheWholeExpectedTextWithLoaderAndExtraHead) {
  // Everything not set here stays empty, so the fixture also shows how the sections look with
  // nothing in them.
  Inputs in;
  in.ebook_path = "book.mobi";
  in.text_fragments_polyfill = TextFragmentsPolyfill::Unpkg;
  in.append_head = "<link rel=\"icon\" href=\"data:,\">";
  EXPECT_EQ(in.head(), fixture("head_unpkg.txt"));
}

TEST(AssembleHead, BeginsWithTheSignatureThatScreeningRefuses) {
  const std::string head = Inputs().head();
  // The head does not contain the document type or the opening tags; they are put before it here
  // as in a finished output, so that the signature is checked from the first byte.
  const std::string file_start = "<!DOCTYPE html>\n<html><head>" + head;
  const std::string want =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><!--\n\tebook converted to HTML with "
      "tavrel " +
      std::string(kVersion) + "\n\n";
  EXPECT_EQ(file_start.substr(0, want.size()), want);
  // The charset declaration within the first 1024 bytes, where a browser looks for it.
  EXPECT_LT(file_start.find("<meta charset=\"utf-8\">"), 1024u);
}

TEST(AssembleHead, EmbedsTheInlinePolyfillBetweenStyleAndExtraHead) {
  Inputs in;
  in.text_fragments_polyfill = TextFragmentsPolyfill::Inline;
  in.append_head = "<meta name=\"x\">";
  const std::string head = in.head();
  const PageScript polyfill = *polyfill_script(TextFragmentsPolyfill::Inline);
  // Comparing the very end of the head fixes the order: style element, polyfill, extra head, and
  // nothing but a line feed after it.
  const std::string want_end = "\n</style>\n" + script_element(polyfill) + "\n<meta name=\"x\">\n";
  EXPECT_TRUE(head.ends_with(want_end));
  // A browser runs an inline script under such a policy only if the hash matches its exact text,
  // so the hash must be taken from the same bytes that are embedded.
  EXPECT_NE(head.find("    script-src " + hash_source(polyfill.text) + ";\n"), std::string::npos);
}

TEST(AssembleHead, ThePolicyLetsTheProgramsScriptsRunAndNoOther) {
  const PageScript inline_polyfill = *polyfill_script(TextFragmentsPolyfill::Inline);
  const PageScript loader = *polyfill_script(TextFragmentsPolyfill::Unpkg);
  struct Case {
    std::string_view name;
    TextFragmentsPolyfill polyfill;
    std::string append_head;
    bool keep_book_scripts;
    std::string want;
    std::string reader = {};  // the reading layer's script
  };
  // The wanted text is the whole value of script-src. Hashes follow the order of the scripts,
  // polyfill before reader. Browsers ignore 'unsafe-inline' as soon as a hash is listed, so the
  // rows that keep the book's scripts must show no hash, even with an embedded polyfill. In the
  // extra head, only the script with inline text earns a hash; the one with a src and the onclick
  // handler add nothing.
  const Case cases[] = {
      {"no script at all", TextFragmentsPolyfill::None, "", false, "'none'"},
      {"the embedded polyfill", TextFragmentsPolyfill::Inline, "", false,
       hash_source(inline_polyfill.text)},
      {"the loader, and the file it loads", TextFragmentsPolyfill::Unpkg, "", false,
       hash_source(loader.text) + " " + polyfill_address()},
      {"the extra head's own inline scripts, not its others", TextFragmentsPolyfill::None,
       "<script>a()</script><script src=\"x.js\"></script><b onclick=\"b()\">", false,
       hash_source("a()")},
      {"the book's kept", TextFragmentsPolyfill::Inline, "<script>a()</script>", true,
       "'unsafe-inline' data:"},
      {"the book's kept, and the loader's file", TextFragmentsPolyfill::Unpkg, "", true,
       "'unsafe-inline' data: " + polyfill_address()},
      {"the reader's after the polyfill", TextFragmentsPolyfill::Inline, "", false,
       hash_source(inline_polyfill.text) + " " + hash_source("reader()"), "reader()"},
      {"the reader's alone", TextFragmentsPolyfill::None, "", false, hash_source("reader()"),
       "reader()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in;
    in.text_fragments_polyfill = c.polyfill;
    in.append_head = c.append_head;
    in.book_scripts.kept = c.keep_book_scripts;
    in.reader_script = c.reader;
    // The stretch ends at the first semicolon, which closes the directive, so an unexpected extra
    // source would show up in the comparison.
    EXPECT_EQ(between(in.head(), "\n    script-src ", ";\n"), c.want);
  }
}

TEST(AssembleHead, CountsTheBookScriptsDroppedOrKept) {
  Inputs in;
  // The total in the heading is the sum of the six counts: 2 + 3 + 1 + 0 + 1 + 4 = 11. A count of
  // zero still gets its line.
  in.book_scripts = {.script_elements = 2,
                     .event_handlers = 3,
                     .script_urls = 1,
                     .srcdoc_documents = 0,
                     .refreshes = 1,
                     .embedded_documents = 4};
  const std::string counts =
      "\t\tscript elements (count: 2)\n"
      "\t\tevent handler attributes (count: 3)\n"
      "\t\tjavascript: URLs (count: 1)\n"
      "\t\tsrcdoc documents (count: 0)\n"
      "\t\trefresh declarations (count: 1)\n"
      "\t\tembedded script documents (count: 4)";
  // Cursive is the last font class and empty here, so the text cut out begins right where the
  // section on scripts does.
  EXPECT_EQ(between(in.head(), "\t\tcursive (count: 0):\n\t\t\t", "\n\n\tcalibre stderr"),
            "\n\n\tbook scripts, dropped (count: 11):\n" + counts);
  // Keeping the scripts changes the heading; the counts below it stay the same.
  in.book_scripts.kept = true;
  EXPECT_EQ(between(in.head(), "\t\tcursive (count: 0):\n\t\t\t", "\n\n\tcalibre stderr"),
            "\n\n\tbook scripts, kept by --keep-book-scripts and allowed to run by the security "
            "policy (count: 11):\n" +
                counts);
}

TEST(AssembleHead, TheSectionsOfSomeBooksOnlyAppearWithSomethingToSay) {
  Inputs in;
  in.input_size = 7;
  // The second entry of each list carries a comment end, so the same strings check both the layout
  // of these sections and the breaking up of their text.
  in.repairs = {"OEBPS/p1.jpg: a page of its own", "a -->"};
  in.left_out = {"OEBPS/f.ttf: encrypted", "b --!>"};
  in.contents_note = "3 entries --> from the book's own navigation";
  const std::string head = in.head();
  // The repairs stand directly after the file size, before the metadata, so the text cut out
  // starts with the size, 7.
  EXPECT_EQ(between(head, "\toriginal file size: ", kMetadataHeading),
            "7\n\trepaired for Calibre, in a copy that it converted (count: 2):\n"
            "\t\tOEBPS/p1.jpg: a page of its own\n\t\ta " +
                std::string(kBroken));
  EXPECT_EQ(between(head, "missing in the HTMLZ (count: 0):\n\t\t", "\n\n\tfont stacks:"),
            "\n\n\tfiles of the input book which were left out because they could not be used "
            "(count: 2):\n\t\tOEBPS/f.ttf: encrypted\n\t\tb " +
                std::string(kBrokenBang));
  EXPECT_EQ(between(head, "embedded script documents (count: 0)", "\n\n\tcalibre stderr output"),
            "\n\n\ttable of contents: 3 entries " + std::string(kBroken) +
                " from the book's own navigation");

  // With nothing to report, the headings vanish altogether instead of showing a count of 0, and
  // the neighbouring sections close up.
  const std::string plain = Inputs().head();
  EXPECT_EQ(between(plain, "\toriginal file size: ", kMetadataHeading), "0");
  EXPECT_EQ(between(plain, "missing in the HTMLZ (count: 0):\n\t\t", "\n\n\tfont stacks:"), "");
  EXPECT_EQ(plain.find("table of contents"), std::string::npos);
}

TEST(AssembleHead, CountsTheLinesOfTheIndentedStderrBlock) {
  struct Case {
    std::string_view name, stderr_bytes, want_count, want_block;
  };
  // The count is the number of line feeds plus one: "a\n" has 2 lines, the second empty but still
  // indented, and an empty text has 1. In the last row FF is never valid and C3 lacks its second
  // byte, so each becomes one replacement character and the z after them survives.
  const Case cases[] = {
      {"empty", "", "1", "\t\t"},
      {"one line with line feed", "a\n", "2", "\t\ta\n\t\t"},
      {"one line without line feed", "a", "1", "\t\ta"},
      {"two lines", "a\nb", "2", "\t\ta\n\t\tb"},
      {"carriage returns kept", "a\r\n", "2", "\t\ta\r\n\t\t"},
      {"invalid bytes replaced", "a\xFF\xC3z", "1", "\t\ta\xEF\xBF\xBD\xEF\xBF\xBDz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in;
    in.calibre_stderr = c.stderr_bytes;
    const std::string head = in.head();
    EXPECT_EQ(between(head, "\tcalibre stderr output (lines: ", "):\n"), c.want_count);
    // The count is part of the start text here, so the block is found only below the heading with
    // the right number.
    EXPECT_EQ(between(head, "\tcalibre stderr output (lines: " + std::string(c.want_count) + "):\n",
                      "\n\n\tcalibre conversion log:\n"),
              c.want_block);
  }
}

TEST(AssembleHead, SortsNamesByteWise) {
  Inputs in;
  // Sorting by bytes puts the capital I (49 hex) before a (61 hex), a.png before the longer
  // a.png2, and the name starting with C3 after all the ASCII ones.
  in.unreferenced = {"a.png2", "z.png", "\xC3\xA9.png", "Images/b.png", "a.png"};
  in.missing = {"b", "B", "a"};
  const std::string head = in.head();
  EXPECT_EQ(between(head, "(count: 5):\n", "\n\tnote:"),
            "\t\tImages/b.png\n\t\ta.png\n\t\ta.png2\n\t\tz.png\n\t\t\xC3\xA9.png");
  EXPECT_EQ(between(head, "HTMLZ (count: 3):\n", "\n\n\tfont stacks:"), "\t\tB\n\t\ta\n\t\tb");
}

TEST(AssembleHead, ShowsAllSixFontClassesInOrder) {
  Inputs in;
  in.font_stacks[css::FontClass::Cursive] = {"Comic Sans MS, cursive"};
  // The stacks are given as Papyrus, Impact and expected as Impact, Papyrus: they are sorted
  // within their class, while the classes keep a fixed order. An empty class still gets an
  // indented empty line.
  in.font_stacks[css::FontClass::Fantasy] = {"Papyrus", "Impact"};
  in.font_stacks[css::FontClass::SansSerif] = {"Arial"};
  const std::string head = in.head();
  EXPECT_EQ(between(head, "\n\n\tfont stacks:\n", "\n\n\tbook scripts"),
            "\t\tunknown (count: 0):\n\t\t\t\n"
            "\t\tserif (count: 0):\n\t\t\t\n"
            "\t\tsans-serif (count: 1):\n\t\t\tArial\n"
            "\t\tmonospace (count: 0):\n\t\t\t\n"
            "\t\tfantasy (count: 2):\n\t\t\tImpact\n\t\t\tPapyrus\n"
            "\t\tcursive (count: 1):\n\t\t\tComic Sans MS, cursive");
}

TEST(AssembleHead, FileNameIsTheLastComponentWithInvalidBytesReplaced) {
  Inputs in;
  // The literal is split after FF because a hex escape takes as many hex digits as follow, and the
  // b of "b.epub" is one.
  in.ebook_path =
      "some/dir/a\xFF"
      "b.epub";
  EXPECT_EQ(between(in.head(), "\toriginal file name: ", "\n"),
            "a\xEF\xBF\xBD"
            "b.epub");
}

TEST(AssembleHead, OutsideTextsCannotEndTheHeaderComment) {
  struct Case {
    std::string_view name;
    // Lambdas without captures convert to a plain function pointer, so each row can fill whichever
    // input it is about.
    void (*set)(Inputs&);
    std::string_view broken;
  };
  // Each text from outside is tried with a comment end, most also with the "--!>" that HTML
  // parsers accept as one. The rows with an empty third field hold no complete end: "a --" and "a
  // --!" could become one if text starting with the missing characters followed at once. For them
  // the search for the broken form matches trivially, and the other checks do the work.
  const Case cases[] = {
      {"file name", [](Inputs& in) { in.ebook_path = "x-->y.epub"; }, kBroken},
      {"file name with bang", [](Inputs& in) { in.ebook_path = "Book --!><img>.epub"; },
       kBrokenBang},
      {"metadata.opf", [](Inputs& in) { in.metadata_opf = "<!-- c -->"; }, kBroken},
      {"metadata.opf with bang", [](Inputs& in) { in.metadata_opf = "<title>--!><b></title>"; },
       kBrokenBang},
      {"discarded member", [](Inputs& in) { in.unreferenced = {"a-->b.png"}; }, kBroken},
      {"missing member", [](Inputs& in) { in.missing = {"a--!>b.png"}; }, kBrokenBang},
      {"font stack", [](Inputs& in) { in.font_stacks[css::FontClass::Serif] = {"x-->"}; }, kBroken},
      {"font stack with bang",
       [](Inputs& in) { in.font_stacks[css::FontClass::Serif] = {"\"A --!><img>\", serif"}; },
       kBrokenBang},
      {"unknown font stack", [](Inputs& in) { in.font_stacks[std::nullopt] = {"--->"}; }, kBroken},
      {"stderr", [](Inputs& in) { in.calibre_stderr = "oops -->\n"; }, kBroken},
      {"stderr with bang", [](Inputs& in) { in.calibre_stderr = "oops --!>\n"; }, kBrokenBang},
      {"log", [](Inputs& in) { in.calibre_stdout = "line -->\n"; }, kBroken},
      {"log with bang", [](Inputs& in) { in.calibre_stdout = "line --!><b>\n"; }, kBrokenBang},
      {"log line with carriage return", [](Inputs& in) { in.calibre_stdout = "a-->\r\n"; },
       kBroken},
      {"log line ending in hyphens", [](Inputs& in) { in.calibre_stdout = "a --"; }, ""},
      {"log line ending in a bang", [](Inputs& in) { in.calibre_stdout = "a --!"; }, ""},
      {"nested comment start", [](Inputs& in) { in.metadata_opf = "<!--<!-- x"; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in;
    c.set(in);
    const std::string head = in.head();
    // The genuine end of the comment is recognised by the policy's meta element on the next line,
    // which no case supplies itself.
    const std::size_t end = head.find("\n-->\n<meta http-equiv=");
    ASSERT_NE(end, std::string::npos);
    // The match at end is a line feed, so the first comment end must sit one byte further on; any
    // earlier one would have come from the input.
    EXPECT_EQ(head.find("-->"), end + 1);
    EXPECT_EQ(head.find("--!>"), std::string::npos);
    EXPECT_NE(head.find(c.broken), std::string::npos);
    // The HTML tokenizer's own reading: one comment, up to that end.
    html::Tokenizer tokenizer(head);
    html::Token token;
    tokenizer.next(token);
    ASSERT_EQ(token.kind, html::TokenKind::StartTag);  // the charset declaration
    tokenizer.next(token);
    ASSERT_EQ(token.kind, html::TokenKind::Comment);
    // A line feed and the three characters of the comment end make 4, so the tokenizer has to
    // close the comment exactly at the genuine end and not before.
    EXPECT_EQ(token.whole.end, end + 4);
  }
}

TEST(AssembleHead, BookStylesheetCannotEndTheStyleElement) {
  Inputs in;
  // The closing tag is in capitals because HTML matches tag names without regard to case. It is
  // broken by a backslash before the slash, which CSS reads as the slash itself, so the font name
  // keeps its value.
  in.book_stylesheet = "p { font-family: \"A </STYLE><img src=x onerror=alert(1)>\", serif }";
  in.page.base_font_family = "\"Mine </style>\"";
  const std::string head = in.head();
  EXPECT_NE(head.find("\n\np { font-family: \"A <\\/STYLE><img src=x onerror=alert(1)>\", "
                      "serif }\n</style>\n"),
            std::string::npos);
  // The user's own settings are not the book's: they go in as given.
  EXPECT_NE(head.find("--base-font-family: \"Mine </style>\";"), std::string::npos);
}

TEST(AssembleHead, TheBookStylesheetGoesBetweenTheTwoParts) {
  Inputs in;
  in.reader_styles = "/* mine */";
  const HeadText text = in.parts();
  EXPECT_TRUE(text.before_stylesheet.starts_with(std::string(kCharsetDeclaration) +
                                                 "<!--\n\tebook converted to HTML with tavrel "));
  // The first part ends inside the open style element, after the base stylesheet and an empty
  // line, so a book stylesheet written next is already within it.
  EXPECT_TRUE(text.before_stylesheet.ends_with("<style>\n" + base_stylesheet(in.page) + "\n\n"));
  // Nothing is put before the reader's styles, so they follow the book stylesheet directly. The
  // three line feeds at the end come from the closing tag, the empty place of the polyfill and the
  // empty extra head.
  EXPECT_EQ(text.after_stylesheet, "/* mine */\n</style>\n\n\n");
}

TEST(AssembleHead, ReaderStylesFollowTheBookStylesheetAndCannotEndTheStyleElement) {
  Inputs in;
  in.book_stylesheet = "p { color: #000 }";
  // The leading line feed is the input's own and separates it from the book stylesheet. These
  // styles are broken up like the book's, whatever the case of the closing tag.
  in.reader_styles = "\n/* mine */\np.x</Style><b> { color: #ddd }\n";
  EXPECT_NE(in.head().find("\n\np { color: #000 }\n/* mine */\np.x<\\/Style><b> { color: #ddd }\n"
                           "\n</style>\n"),
            std::string::npos);
}

TEST(AssembleHead, WritesExtraHeadAndBookStylesheetUnchanged) {
  Inputs in;
  in.append_head = "<!-- mine --><script>x()</script>";
  // A comment end is harmless in a stylesheet, which comes after the header comment has closed, so
  // it must not be rewritten here.
  in.book_stylesheet = "p { content: \"-->\" }";
  const std::string head = in.head();
  EXPECT_NE(head.find("\n\np { content: \"-->\" }\n</style>\n"), std::string::npos);
  EXPECT_TRUE(head.ends_with("</style>\n\n<!-- mine --><script>x()</script>\n"));
}

TEST(AssembleHead, TheReadersThemeFollowsTheStyleAndItsScriptThePolyfill) {
  Inputs in;
  in.text_fragments_polyfill = TextFragmentsPolyfill::Inline;
  in.append_head = "<meta name=\"x\">";
  // The theme element brings its own line feed, and the polyfill follows it without another.
  in.theme_element = "<style id=\"tavrel-dark\" media=\"not all\">b{}</style>\n";
  in.reader_script = "reader(\"key\");";
  const PageScript polyfill = *polyfill_script(TextFragmentsPolyfill::Inline);
  // A classic script, run as the parser meets it, before the body.
  EXPECT_TRUE(in.head().ends_with(
      "\n</style>\n<style id=\"tavrel-dark\" media=\"not all\">b{}</style>\n" +
      script_element(polyfill) + "\n<script>reader(\"key\");</script>\n\n<meta name=\"x\">\n"));
}

TEST(AssembleHead, RedactsTheConversionLog) {
  Inputs in;
  // The last line has no line feed, yet it must be written and redacted like the first. What
  // follows "to" is replaced by an ellipsis in brackets, so paths of the machine do not reach the
  // output.
  in.calibre_stdout = "HTMLZ output written to /tmp/secret.htmlz\nOutput saved to /tmp/x";
  const std::string head = in.head();
  EXPECT_EQ(head.find("secret"), std::string::npos);
  // The log is closed by an indented empty line, which is why the wanted text ends in two tabs.
  EXPECT_EQ(between(head, "\tcalibre conversion log:\n", "\n-->\n"),
            "\t\tHTMLZ output written to [\xE2\x80\xA6]\n\t\tOutput saved to [\xE2\x80\xA6]\n\t\t");
}

}  // namespace
}  // namespace tavrel::output
