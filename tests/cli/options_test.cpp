/*
 * Runs the command-line parser on lists of arguments and compares what comes back: the settings
 * for converting books, the batch settings, the two output texts and the exit status. Two helpers
 * do the parsing, parse for arguments alone and parse_over for arguments on top of a defaults file
 * given as text, and both return a Parsed that the tests then read. Larger tests walk a table of
 * cases and name the current one with SCOPED_TRACE, so that a failure tells which row it came
 * from. Expected messages are compared whole, so a change of wording in the parser needs the same
 * change here. The tests share no state that changes, and their order does not matter.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include "base/version.h"
#include "platform/path_text.h"

namespace tavrel {
namespace {

// What one parse left behind: the outcome, and the text meant for standard output and standard
// error. Help and version leave outcome.line empty too, just as a usage error does, so a test has
// to check command() with ASSERT_TRUE before it dereferences it. book() does not make that check
// and relies on it having been made; at(0) then throws if the list of books is empty.
struct Parsed {
  ParseOutcome outcome;
  std::string out, err;

  // The settings every book is converted with, or null after a usage error.
  const ConvertCommand* command() const {
    // The pointer leads into this object, so it is good only while the Parsed lives. On a
    // temporary, as in parse(...).command(), it may be tested within the same expression but not
    // kept.
    return outcome.line ? &outcome.line->conversion : nullptr;
  }
  // The first book given.
  std::filesystem::path book() const { return outcome.line->batch.books.at(0); }
};

// Parses the arguments with no defaults file, so the result depends on them alone. help_width
// matters to the tests that ask for the help text at a given width. The parser writes its texts
// straight into the Parsed that is returned.
Parsed parse(std::vector<std::string> args, std::size_t help_width = kDefaultHelpWidth) {
  Parsed p;
  p.outcome = parse_command_line(args, p.out, p.err, help_width);
  return p;
}

// A file name that is no valid Unicode, as the entry hands it over: its
// bytes on POSIX, WTF-8 with an unpaired surrogate on Windows.
#ifdef _WIN32
constexpr std::string_view kOddName = "b\xED\xA0\x80k.epub";
#else
// The bytes FF and FE occur in no valid UTF-8. The "k" also ends the second escape: a letter from
// a to f, or a digit, in its place would be read as part of the hexadecimal number.
constexpr std::string_view kOddName = "b\xFF\xFEk.epub";
#endif

// The whole text expected on standard error for an error that has no tip. It is spelled out by
// hand, so the blank lines, the usage line and the closing hint are checked along with the
// message.
std::string usage_error(std::string_view message) {
  return "error: " + std::string(message) +
         "\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>...\n\nFor more information, try '--help'.\n";
}

// Pins the value each setting has when only a book is named. Other tests build their expected
// result from a plain ConvertCommand and change a few fields, so they lean on these values without
// repeating them.
TEST(Options, DefaultsForABarePath) {
  Parsed p = parse({"book.epub"});
  ASSERT_TRUE(p.command());
  const ConvertCommand& c = *p.command();
  EXPECT_EQ(p.book(), "book.epub");
  // The book goes into the batch's list, which book() reads. The command holds the settings shared
  // by the books, so its own path stays empty.
  EXPECT_TRUE(c.ebook_path.empty());
  EXPECT_FALSE(c.output_path);
  EXPECT_FALSE(c.remove_ebook_ext);
  EXPECT_FALSE(c.force);
  EXPECT_FALSE(c.keep_temporary_htmlz);
  EXPECT_FALSE(c.inline_stylesheet_resources);
  EXPECT_FALSE(c.quiet);
  EXPECT_FALSE(c.toc);
  EXPECT_EQ(c.page.base_font_size, "15px");
  EXPECT_EQ(c.page.base_font_family, "sans-serif");
  EXPECT_EQ(c.page.monospace_font_family, "monospace");
  EXPECT_EQ(c.replace_serif_and_sans_serif, css::FontStackReplacementMode::IfOne);
  EXPECT_EQ(c.replace_monospace, css::FontStackReplacementMode::IfOne);
  EXPECT_EQ(c.page.min_font_size, "13px");
  EXPECT_EQ(c.page.max_width, "5in");
  EXPECT_EQ(c.page.min_line_height, "1.53333333");
  EXPECT_EQ(c.page.inside_margin_when_wide, "32px");
  EXPECT_EQ(c.page.inside_margin_when_narrow, "16px");
  // Not given is kept apart from given with the default value: the two colours stay unset, and the
  // fallback appears only through the _or_default functions.
  EXPECT_FALSE(c.page.outside_bgcolor);
  EXPECT_FALSE(c.page.inside_bgcolor);
  EXPECT_EQ(c.page.outside_bgcolor_or_default(), "#888");
  EXPECT_EQ(c.page.inside_bgcolor_or_default(), "#e9e9e9");
  EXPECT_EQ(c.append_head, "");
  EXPECT_EQ(c.ebook_convert, "ebook-convert");
  EXPECT_EQ(c.text_fragments_polyfill, output::TextFragmentsPolyfill::Inline);
  EXPECT_EQ(c.color_scheme, output::ColorScheme::Light);
  EXPECT_FALSE(c.fit_small_screens);
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "");
}

// Each value here differs from the one in the test of defaults, so an option that is accepted but
// stored nowhere, or in the wrong field, makes a comparison fail. Both ways of giving a value are
// mixed, "--name value" and "--name=value". An argument such as "--base-font-family=Georgia,
// serif" is one string, and the space and comma in it are part of the value.
TEST(Options, EveryOptionReachesItsField) {
  Parsed p = parse({"-o",
                    "out.html",
                    "-e",
                    "-f",
                    "--base-font-size",
                    "16px",
                    "--base-font-family=Georgia, serif",
                    "--monospace-font-family",
                    "Mono",
                    "--replace-serif-and-sans-serif",
                    "always",
                    "--replace-monospace=never",
                    "--min-font-size",
                    "1em",
                    "--max-width=40em",
                    "--min-line-height",
                    "1.5",
                    "--inside-margin-when-wide",
                    " 1px ",
                    "--inside-margin-when-narrow",
                    "2px",
                    "--outside-bgcolor",
                    "unset",
                    "--inside-bgcolor",
                    "#fff",
                    "--append-head",
                    "<meta x>",
                    "--ebook-convert",
                    "/opt/ec",
                    "--keep-temporary-htmlz",
                    "--text-fragments-polyfill",
                    "unpkg",
                    "--color-scheme=auto",
                    "--fit-small-screens",
                    "--inline-stylesheet-resources",
                    "--quiet",
                    "--toc",
                    "--fast-open",
                    "--keep-image-sizes",
                    "--keep-book-scripts",
                    "--no-defaults",
                    "book.epub"});
  ASSERT_TRUE(p.command()) << p.err;
  const ConvertCommand& c = *p.command();
  EXPECT_EQ(p.book(), "book.epub");
  EXPECT_EQ(c.output_path, std::filesystem::path("out.html"));
  EXPECT_TRUE(c.remove_ebook_ext && c.force && c.keep_temporary_htmlz &&
              c.inline_stylesheet_resources && c.quiet && c.toc && c.fast_open &&
              c.keep_image_sizes && c.keep_book_scripts);
  EXPECT_EQ(c.page.base_font_size, "16px");
  EXPECT_EQ(c.page.base_font_family, "Georgia, serif");
  EXPECT_EQ(c.page.monospace_font_family, "Mono");
  EXPECT_EQ(c.replace_serif_and_sans_serif, css::FontStackReplacementMode::Always);
  EXPECT_EQ(c.replace_monospace, css::FontStackReplacementMode::Never);
  EXPECT_EQ(c.page.min_font_size, "1em");
  EXPECT_EQ(c.page.max_width, "40em");
  EXPECT_EQ(c.page.min_line_height, "1.5");
  // Spaces around a value on the command line are kept. In a defaults file, white space around an
  // unquoted value is dropped instead.
  EXPECT_EQ(c.page.inside_margin_when_wide, " 1px ");
  EXPECT_EQ(c.page.inside_margin_when_narrow, "2px");
  // "unset" is stored as text like any other colour value. It does not empty the optional, which
  // would fail this comparison.
  EXPECT_EQ(c.page.outside_bgcolor, "unset");
  EXPECT_EQ(c.page.inside_bgcolor, "#fff");
  EXPECT_EQ(c.append_head, "<meta x>");
  EXPECT_EQ(c.ebook_convert, "/opt/ec");
  EXPECT_EQ(c.text_fragments_polyfill, output::TextFragmentsPolyfill::Unpkg);
  EXPECT_EQ(c.color_scheme, output::ColorScheme::Auto);
  EXPECT_TRUE(c.fit_small_screens);
}

// Parses the arguments over the contents of a defaults file. The file's name is passed with its
// quotes already around it, because messages begin with it exactly as given. The copy into
// std::string keeps zero bytes, which the UTF-16 cases need.
Parsed parse_over(std::string_view defaults, std::vector<std::string> args) {
  Parsed p;
  p.outcome =
      parse_command_line(args, p.out, p.err, kDefaultHelpWidth,
                         DefaultsFile{"\"/home/u/.config/tavrel/options\"", std::string(defaults)});
  return p;
}

// Compares the whole command, not just the fields that should change, so a setting that --enhanced
// turns on or off beyond this list is noticed as well. A new setting brought by --enhanced has to
// be added to the expected command.
TEST(Options, EnhancedTurnsOnEveryReaderImprovementUnlessOneIsGivenItself) {
  Parsed p = parse({"--enhanced", "book.epub"});
  ASSERT_TRUE(p.command()) << p.err;
  ConvertCommand want;
  want.toc = want.inline_stylesheet_resources = want.fit_small_screens = want.fast_open =
      want.keep_image_sizes = want.reader = true;
  want.color_scheme = output::ColorScheme::Auto;
  EXPECT_EQ(*p.command(), want);

  // A colour scheme given itself, before or after, keeps its value.
  for (const auto& args : {std::vector<std::string>{"--color-scheme", "light", "--enhanced", "b"},
                           std::vector<std::string>{"--enhanced", "--color-scheme=dark", "b"}}) {
    Parsed q = parse(args);
    ASSERT_TRUE(q.command()) << q.err;
    // args[1] is "light" only in the first list, where the scheme stands before --enhanced. In the
    // second it is "--color-scheme=dark", so the other branch gives the expected value.
    EXPECT_EQ(q.command()->color_scheme,
              args[1] == "light" ? output::ColorScheme::Light : output::ColorScheme::Dark);
    // Giving the scheme holds back only that one setting; the others that --enhanced stands for
    // are still turned on.
    EXPECT_TRUE(q.command()->fast_open);
  }
}

// --reader turns on the table of contents as well, though --toc is not given. --open is stored in
// the batch, so the command must equal one where only toc and reader are set.
TEST(Options, TheReaderBringsTheContentsAndOpenIsTheRunsOwn) {
  Parsed p = parse({"--reader", "--open", "book.epub"});
  ASSERT_TRUE(p.command()) << p.err;
  ConvertCommand want;
  want.toc = want.reader = true;
  EXPECT_EQ(*p.command(), want);
  EXPECT_TRUE(p.outcome.line->batch.open);
  Parsed plain = parse({"book.epub"});
  ASSERT_TRUE(plain.command()) << plain.err;
  EXPECT_FALSE(plain.command()->reader || plain.outcome.line->batch.open);
}

// Covers the order of precedence: the command line beats the file, the file beats what --enhanced
// stands for, and that beats the plain defaults. --max-width stands in both places, yet this is no
// "given more than once" error, since a repeat counts only within the file or within the command
// line. The text also mixes a comment, a blank line, both kinds of line end, leading spaces, and a
// last line without an end.
TEST(Options, TheDefaultsFileComesFirstAndTheCommandLineWins) {
  Parsed p = parse_over(
      "# my reading settings\n"
      "\n"
      "--max-width 40em\r\n"
      "  --base-font-family   Literata, 'Noto Serif', serif  \n"
      "--append-head=<meta name=\"a\" content=\"b c\">\n"
      "--color-scheme dark\n"
      "-f\n"
      "--toc",
      {"--max-width=30em", "--enhanced", "book.epub"});
  ASSERT_TRUE(p.command()) << p.err;
  const ConvertCommand& c = *p.command();
  EXPECT_EQ(c.page.max_width, "30em");  // the command line's
  EXPECT_EQ(c.page.base_font_family, "Literata, 'Noto Serif', serif");
  // The value is the rest of the line after the first "=", so its inner spaces, quotes and further
  // "=" signs stay.
  EXPECT_EQ(c.append_head, "<meta name=\"a\" content=\"b c\">");
  // A value in the file wins over what --enhanced stands for.
  EXPECT_EQ(c.color_scheme, output::ColorScheme::Dark);
  // One flag from each side: force stands in the file alone, and fast_open comes from --enhanced
  // on the command line. toc is asked for by both.
  EXPECT_TRUE(c.force && c.toc && c.fast_open);

  // As Notepad writes it: a byte-order mark first, lines ended by CR LF.
  Parsed notepad = parse_over("\xEF\xBB\xBF--toc\r\n--max-width 2em\r\n", {"book.epub"});
  ASSERT_TRUE(notepad.command()) << notepad.err;
  // The mark is the three bytes EF BB BF before "--toc". If they were left in place, the first
  // line would no longer begin with a dash.
  EXPECT_TRUE(notepad.command()->toc);
  EXPECT_EQ(notepad.command()->page.max_width, "2em");

  // An empty file changes nothing: the result equals a ConvertCommand with its built-in values.
  Parsed empty = parse_over("", {"book.epub"});
  ASSERT_TRUE(empty.command());
  ConvertCommand bare;
  EXPECT_EQ(*empty.command(), bare);
}

// An error in the file is a usage error with status 2, like one on the command line, but its
// message begins with the file's name and the number of the line.
TEST(Options, ABadLineOfTheDefaultsFileIsAUsageErrorNamingItsLine) {
  // Must be the same text as the name parse_over passes, since every expected message starts with
  // it.
  const std::string file = "\"/home/u/.config/tavrel/options\"";
  struct Case {
    std::string_view name;
    std::string_view defaults;
    std::string message;
    std::string tip = {};
  };
  const Case cases[] = {
      {"unknown option", "--toc\n--colour-scheme dark",
       file + ":2: unknown option '--colour-scheme'", "did you mean '--color-scheme'?"},
      {"no option", "\n\nbook.epub",
       file + ":3: 'book.epub' is not an option; each line gives "
              "one option, as on the command line"},
      {"missing value", "--max-width", file + ":1: --max-width: requires a value <MAX_WIDTH>"},
      {"value of a flag", "--toc yes", file + ":1: --toc: takes no value, but was given 'yes'"},
      {"a CSS value that ends its rule", "--outside-bgcolor #888} body { display: none",
       file + ":1: --outside-bgcolor: invalid value '#888} body { display: none': a CSS value "
              "cannot hold '}'"},
      {"bad choice", "--color-scheme sepia",
       file + ":1: --color-scheme: invalid value 'sepia' [possible values: light, dark, auto]"},
      {"given twice", "--max-width 1em\n--max-width 2em",
       file + ":2: --max-width: cannot be given more than once"},
      {"the output path", "-o all.html",
       file + ":1: --output-path cannot be given in the "
              "defaults file"},
      {"help", "--help", file + ":1: --help cannot be given in the defaults file"},
      {"no defaults", "--no-defaults",
       file + ":1: --no-defaults cannot be given in the defaults "
              "file"},
      {"the index of one run", "--toc\n--index",
       file + ":2: --index cannot be given in the defaults file"},
      {"the jobs of one run", "-j 4", file + ":1: --jobs cannot be given in the defaults file"},
      {"a flag's value after \"=\" with spaces", "--toc = yes",
       file + ":1: --toc: takes no value, but was given 'yes'"},
      {"UTF-16 with half a character", std::string_view("\xFF\xFE-\0-\0\x00\xD8", 8),
       file + ": the file is UTF-16 with a character cut in two; save it as UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse_over(c.defaults, {"book.epub"});
    EXPECT_FALSE(p.command());
    EXPECT_EQ(p.outcome.exit_status, 2);
    EXPECT_EQ(p.err, usage_error_text(c.message, c.tip));
  }
  // Help still wins.
  Parsed help = parse_over("--bogus", {"--version"});
  // A bad line in the file does not stop --version from being answered, so the outcome is status 0
  // and the version text instead of the error.
  EXPECT_EQ(help.outcome.exit_status, 0);
  EXPECT_EQ(help.out, version_text());
}

// Each case is a file of one line, without a line end, that sets --max-width. The cases differ
// only in how the value is set off from the name, the quotes and the comment.
TEST(Options, ALineOfTheDefaultsFileIsReadAsTheCommandLineWouldGiveIt) {
  struct Case {
    std::string_view name;
    std::string_view line;
    std::string_view max_width;
  };
  // A "#" starts a comment only after white space and outside quotes, so "calc(1em#2)" keeps its
  // own while "42em\t#" loses it. One pair of quotes is taken off when it encloses the whole
  // value. In "'a' 'b'" the first quote closes before the end, so nothing is removed, although the
  // value begins and ends with a quote. Empty quotes give an empty value.
  const Case cases[] = {
      {"after a space", "--max-width 42em", "42em"},
      {"after =", "--max-width=42em", "42em"},
      {"= with spaces around it", "--max-width = 42em", "42em"},
      {"= with a tab before it", "--max-width\t=42em", "42em"},
      {"a comment after white space", "--max-width 42em # my screen", "42em"},
      {"a comment after a tab", "--max-width 42em\t#", "42em"},
      {"a # within the value", "--max-width calc(1em#2)", "calc(1em#2)"},
      {"in double quotes", "--max-width \"42em\"", "42em"},
      {"in single quotes", "--max-width='42em'", "42em"},
      {"in quotes, a comment after", "--max-width \"42em # not a comment\" # a comment",
       "42em # not a comment"},
      {"quotes within the value stay", "--max-width 'a' 'b'", "'a' 'b'"},
      {"empty quotes", "--max-width \"\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse_over(c.line, {"book.epub"});
    ASSERT_TRUE(p.command()) << p.err;
    EXPECT_EQ(p.command()->page.max_width, c.max_width);
  }
  // An unclosed quote stays, where a value may hold one (no CSS value may).
  Parsed unclosed = parse_over("--append-head \"<b>", {"book.epub"});
  ASSERT_TRUE(unclosed.command()) << unclosed.err;
  EXPECT_EQ(unclosed.command()->append_head, "\"<b>");
  // A colour begins with "#"; a flag's line may end in a comment.
  Parsed colour = parse_over("--inside-bgcolor #fff # light\n--toc # always", {"book.epub"});
  ASSERT_TRUE(colour.command()) << colour.err;
  // The first "#" also follows white space, but it stands where the value begins and so belongs to
  // it. The second comes after the value and starts the comment. A flag takes no value, so in
  // "--toc # always" the "#" can start a comment at once.
  EXPECT_EQ(colour.command()->page.inside_bgcolor, "#fff");
  EXPECT_TRUE(colour.command()->toc);
}

// Four encodings of the same two lines must give the same settings. The é is there because plain
// ASCII would not show whether characters beyond it are converted correctly.
TEST(Options, ADefaultsFileInUtf16IsRead) {
  // As PowerShell writes it (little-endian, a byte-order mark) and as other
  // programs do (big-endian, or no mark).
  const std::u16string text = u"--max-width 42em\r\n--base-font-family Caf\u00e9\r\n";
  // Builds the bytes by shifting, so the result does not depend on the byte order of the machine
  // that runs the test. The first character, "-" (002D), becomes 2D 00 in little-endian order and
  // 00 2D in big-endian order. The mark is the unit FEFF written in the same order: FF FE or FE
  // FF.
  const auto encoded = [&](bool little, bool mark) {
    std::string bytes = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (const char16_t unit : text) {
      const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
      bytes += little ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
  };
  // Without a mark the parser has only the bytes themselves to tell the order from. With ASCII
  // text, the zero byte of each pair stands second in little-endian order and first in big-endian
  // order.
  for (const bool little : {true, false}) {
    for (const bool mark : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "little " << little << " mark " << mark);
      Parsed p = parse_over(encoded(little, mark), {"book.epub"});
      ASSERT_TRUE(p.command()) << p.err;
      EXPECT_EQ(p.command()->page.max_width, "42em");
      // U+00E9 is the two bytes C3 A9 in UTF-8, so settings are held as UTF-8 even when the file
      // was UTF-16.
      EXPECT_EQ(p.command()->page.base_font_family, "Caf\xC3\xA9");
    }
  }
}

#ifdef _WIN32
// The quote has swallowed "--index" into the path, so the list holds three arguments and no
// separate --index. The error names --output-path although -o was typed, and the second argument
// of usage_error_text is the tip explaining how to end a folder's name.
TEST(Options, APathWithAQuoteGetsTheHintOfWindowsQuoting) {
  // cmd gave `-o "My Library\" --index` as this one value.
  Parsed p = parse({"book.epub", "-o", "My Library\" --index"});
  EXPECT_FALSE(p.command());
  // The value in the quoted form of paths, which shows its quote escaped.
  EXPECT_EQ(p.err, usage_error_text(
                       "--output-path: \"My Library\\\" --index\" holds a \", which no Windows "
                       "file name can",
                       "a \\ before a closing \" makes the quote part of the value, and what "
                       "follows joins it: end a folder's name with \\\\ or with no \\ (\"My "
                       "Library\\\\\" or \"My Library\")"));
  // A text option takes quotes as they are.
  EXPECT_TRUE(parse({"book.epub", "--append-head", "<meta name=\"x\">"}).command());
}
#endif

// refuses_defaults needs nothing but the arguments, so it can be asked before there is any
// DefaultsFile to hand to the parser. After "--" the same text is the name of a book and no longer
// counts.
TEST(Options, NoDefaultsIsSeenBeforeTheEndOfOptionsOnly) {
  EXPECT_TRUE(refuses_defaults(std::vector<std::string>{"book.epub", "--no-defaults"}));
  EXPECT_FALSE(refuses_defaults(std::vector<std::string>{"book.epub"}));
  EXPECT_FALSE(refuses_defaults(std::vector<std::string>{"--", "--no-defaults"}));
}

// Four spellings that must give an equal command. In "-fo" the letter that takes a value stands
// last and its value is the next argument. The last form gives -f twice, once inside "-ef" and
// once as --force, which is allowed for flags. The book's name is not valid Unicode, so each form
// also shows that a book is taken as it is, without the check that text options get.
TEST(Options, TheSameCommandInEveryAcceptedForm) {
  // The book before, between and after the options; values after "=" or in
  // the next argument; short flags alone or together; "--" before the book.
  const std::string book(kOddName);
  const std::vector<std::string> forms[] = {
      {book, "-e", "-f", "-o", "out.html", "--max-width", "3in"},
      {"-e", book, "--max-width=3in", "-fo", "out.html"},
      {"--output-path=out.html", "-fe", "--max-width", "3in", book},
      {"-ef", "--force", "-o", "out.html", "--max-width=3in", "--", book},
  };
  ConvertCommand want;
  want.output_path = "out.html";
  want.remove_ebook_ext = want.force = true;
  want.page.max_width = "3in";
  for (const auto& args : forms) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Parsed p = parse(args);
    ASSERT_TRUE(p.command()) << p.err;
    EXPECT_EQ(*p.command(), want);
    // Compared as bytes, because a conversion that replaced the invalid parts with a substitute
    // character would lose the file's real name.
    EXPECT_EQ(platform::path_to_bytes(p.book()), kOddName);
  }
}

TEST(Options, AValueIsTheTextAfterEqualsOrTheNextArgumentEvenWhenEmpty) {
  using Field = std::string (*)(const ConvertCommand&);
  // Each option is paired with a function that reads its field, which lets one loop check them
  // all. For the colour, value() throws if the optional is unset, so an empty text given by the
  // user has to be stored as an empty string and not as "not given".
  const std::pair<std::string_view, Field> text_options[] = {
      {"--base-font-size", [](const ConvertCommand& c) { return c.page.base_font_size; }},
      {"--max-width", [](const ConvertCommand& c) { return c.page.max_width; }},
      {"--inside-bgcolor", [](const ConvertCommand& c) { return c.page.inside_bgcolor.value(); }},
      {"--append-head", [](const ConvertCommand& c) { return c.append_head; }},
      {"--ebook-convert", [](const ConvertCommand& c) { return c.ebook_convert; }},
  };
  for (const auto& [name, field] : text_options) {
    const std::string joined = std::string(name) + "=";
    struct Form {
      std::vector<std::string> args;
      std::string_view value;
    };
    // The value is split off at the first "=", so "--max-width=a=" gives "a=". A lone "-" in the
    // next argument is accepted as a value, whereas something like "--force" there is a usage
    // error and must be joined with "=". Empty values pass for these text options; --output-path
    // refuses them.
    const Form forms[] = {
        {{joined, "--force", "book.epub"}, ""},  // the flag after it stays a flag
        {{"-f", "book.epub", joined}, ""},       // last, with nothing left to take
        {{std::string(name), "", "-f", "book.epub"}, ""},
        {{joined + "--x", "-f", "book.epub"}, "--x"},  // after "=", anything goes
        {{joined + "a=", "-f", "book.epub"}, "a="},
        {{std::string(name), "-", "-f", "book.epub"}, "-"},
    };
    for (const Form& form : forms) {
      SCOPED_TRACE(::testing::PrintToString(form.args));
      Parsed p = parse(form.args);
      ASSERT_TRUE(p.command()) << p.err;
      EXPECT_EQ(field(*p.command()), form.value);
      // Every form contains the flag, so this fails if an empty value made the option take the
      // following argument instead.
      EXPECT_TRUE(p.command()->force);
      EXPECT_EQ(p.book(), "book.epub");
    }
  }
}

// Past the first "--" nothing is read as an option: "--x=" is not split at its "=", and "--help"
// names a book. The check that p.out is empty shows that no help was printed for it.
TEST(Options, AfterTheEndOfOptionsEveryArgumentIsTheBook) {
  const std::pair<std::vector<std::string>, std::string_view> cases[] = {
      {{"-f", "--", "--x="}, "--x="}, {{"--", "-"}, "-"},
      {{"--", "--"}, "--"},  // only the first "--" ends the options
      {{"--", "--help"}, "--help"},   {{"--", "-h"}, "-h"},
  };
  for (const auto& [args, book] : cases) {
    SCOPED_TRACE(book);
    Parsed p = parse(args);
    ASSERT_TRUE(p.command()) << p.err;
    EXPECT_EQ(p.book(), book);
    EXPECT_EQ(p.out, "");
  }
}

// The parser keeps the list as typed. It neither sorts the books nor drops one given twice, and
// options between them do not break the list. In the third case the first "--" ends the options
// and the second is a book.
TEST(Options, BooksAndFoldersAreKeptInTheOrderGiven) {
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    std::vector<std::filesystem::path> books;
  };
  const Case cases[] = {
      {"one", {"a.epub"}, {"a.epub"}},
      {"among options",
       {"a.epub", "-f", "Books", "--toc", "b.mobi"},
       {"a.epub", "Books", "b.mobi"}},
      {"after the end of options", {"a", "--", "-a", "--", "b"}, {"a", "-a", "--", "b"}},
      {"one given twice", {"a", "a"}, {"a", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse(c.args);
    ASSERT_TRUE(p.command()) << p.err;
    EXPECT_EQ(p.outcome.line->batch.books, c.books);
  }
}

// Whole BatchSettings values are compared, and fields left out of a case have their built-in
// value. In the result, jobs = 0 stands for "auto". Typing 0 is a usage error, so the two cannot
// be confused. 64 is the highest count accepted; the table of usage errors tries 65. Designated
// initializers must follow the order in which the members are declared.
TEST(Options, TheBatchSettings) {
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    library::BatchSettings want;
  };
  const Case cases[] = {
      {"none", {"a"}, {.books = {"a"}}},
      {"jobs", {"a", "-j", "8"}, {.books = {"a"}, .jobs = 8}},
      {"the most jobs", {"a", "--jobs=64"}, {.books = {"a"}, .jobs = 64}},
      {"jobs left to the machine", {"--jobs", "auto", "a"}, {.books = {"a"}, .jobs = 0}},
      {"skip and index",
       {"a", "b", "--skip-existing", "--index"},
       {.books = {"a", "b"}, .skip_existing = true, .index = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse(c.args);
    ASSERT_TRUE(p.command()) << p.err;
    EXPECT_EQ(p.outcome.line->batch, c.want);
  }
}

// Repeating a flag is harmless, even within one group such as "-ff". An option with a value is
// different: giving it twice is an error, even with the same value.
TEST(Options, AFlagGivenTwiceIsTheFlagGiven) {
  Parsed p = parse({"-f", "--force", "x", "-ff", "--toc", "--toc"});
  ASSERT_TRUE(p.command()) << p.err;
  EXPECT_TRUE(p.command()->force);
  EXPECT_TRUE(p.command()->toc);
}

// Each case must leave standard output empty, print one message without a tip and end with status
// 2. Where arguments hold several mistakes, the leftmost is the one reported.
TEST(Options, UsageErrorsGoToStandardErrorWithStatusTwo) {
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    std::string_view message;
  };
  // Some rules behind the expected texts. -o, -j and -f are named by their long form when their
  // value is wrong, but a value joined to a short letter is quoted as typed, as in "-j4". A value
  // is shown in single quotes, or in double quotes with escapes if it holds a quote or bytes that
  // are not UTF-8: d, FF, r, k becomes "d\xFFrk". For CSS values the first character that is not
  // allowed is named, so "40em;}</style>" is refused for its ";" and not for the "}" after it. C0
  // 80 is an overlong form of zero, which UTF-8 forbids.
  const Case cases[] = {
      {"no arguments", {}, "EBOOK_PATH is required"},
      {"only options", {"-f", "--max-width=1in"}, "EBOOK_PATH is required"},
      {"only the end of options", {"-f", "--"}, "EBOOK_PATH is required"},
      {"unknown option", {"--bogus", "x"}, "The following argument was not expected: --bogus"},
      {"unknown option with empty value",
       {"x", "--bogus="},
       "The following argument was not expected: --bogus="},
      {"unknown short option", {"x", "-x"}, "The following argument was not expected: -x"},
      {"unknown letter among short flags",
       {"x", "-fx"},
       "The following argument was not expected: -fx"},
      {"an empty book among books", {"x", "", "y"}, "EBOOK_PATH: value must not be empty"},
      {"up to the first other wrong one",
       {"x", "--bogus", "y", "--max-width", "--force", "z"},
       "The following argument was not expected: --bogus"},
      {"no count of jobs",
       {"x", "-j", "0"},
       "--jobs: invalid value '0'; give a whole number from 1 to 64 or auto"},
      {"more jobs than the most",
       {"x", "--jobs=65"},
       "--jobs: invalid value '65'; give a whole number from 1 to 64 or auto"},
      {"jobs as a word",
       {"x", "--jobs", "four"},
       "--jobs: invalid value 'four'; give a whole number from 1 to 64 or auto"},
      {"jobs with a leading zero",
       {"x", "--jobs=08"},
       "--jobs: invalid value '08'; give a whole number from 1 to 64 or auto"},
      {"jobs with a sign",
       {"x", "--jobs=+8"},
       "--jobs: invalid value '+8'; give a whole number from 1 to 64 or auto"},
      {"jobs in capitals",
       {"x", "--jobs=AUTO"},
       "--jobs: invalid value 'AUTO'; give a whole number from 1 to 64 or auto"},
      {"jobs joined to -j",
       {"x", "-j4"},
       "-j4: a value cannot be joined to -j; write -j VALUE or --jobs=VALUE"},
      {"valued option without value",
       {"x", "--max-width"},
       "--max-width: requires a value <MAX_WIDTH>"},
      {"short valued option without value",
       {"x", "-o"},
       "--output-path: requires a value <OUTPUT_PATH>"},
      {"valued option before an option",
       {"x", "-o", "--force"},
       "--output-path: requires a value <OUTPUT_PATH>, but --force looks like an option; if it "
       "is the value, write --output-path=--force"},
      {"valued option before a short option",
       {"x", "-o", "-f"},
       "--output-path: requires a value <OUTPUT_PATH>, but -f looks like an option; if it is the "
       "value, write --output-path=-f"},
      {"text option before an option",
       {"x", "--max-width", "--force"},
       "--max-width: requires a value <MAX_WIDTH>, but --force looks like an option; if it is "
       "the value, write --max-width=--force"},
      {"text option before the end of options",
       {"--append-head", "--", "x"},
       "--append-head: requires a value <APPEND_HEAD>, but -- looks like an option; if it is the "
       "value, write --append-head=--"},
      {"value joined to a short option with =",
       {"x", "-o=out.html"},
       "-o=out.html: a value cannot be joined to -o; write -o VALUE or --output-path=VALUE"},
      {"value joined to a short option",
       {"x", "-oout.html"},
       "-oout.html: a value cannot be joined to -o; write -o VALUE or --output-path=VALUE"},
      {"empty path", {""}, "EBOOK_PATH: value must not be empty"},
      {"empty output path", {"x", "--output-path="}, "--output-path: value must not be empty"},
      {"empty output path, separate", {"x", "-o", ""}, "--output-path: value must not be empty"},
      {"empty output path before an option",
       {"--output-path=", "--force", "x"},
       "--output-path: value must not be empty"},
      {"empty value for a flag", {"x", "--force="}, "--force: takes no value, but was given ''"},
      {"value for a flag", {"x", "--force=yes"}, "--force: takes no value, but was given 'yes'"},
      {"value for a short flag", {"x", "-f=true"}, "--force: takes no value, but was given 'true'"},
      {"value for the last of short flags",
       {"x", "-ef=1"},
       "--force: takes no value, but was given '1'"},
      {"value for --quiet", {"x", "--quiet=true"}, "--quiet: takes no value, but was given 'true'"},
      {"value for --remove-ebook-ext",
       {"x", "--remove-ebook-ext=true"},
       "--remove-ebook-ext: takes no value, but was given 'true'"},
      {"value for --version",
       {"x", "--version=false"},
       "--version: takes no value, but was given 'false'"},
      {"zero for --version", {"--version=0"}, "--version: takes no value, but was given '0'"},
      {"value for --help", {"--help=x"}, "--help: takes no value, but was given 'x'"},
      {"empty value for --help", {"--help="}, "--help: takes no value, but was given ''"},
      {"value for -h", {"-h=x"}, "-h: takes no value, but was given 'x'"},
      {"empty mode",
       {"x", "--replace-monospace=", "never"},
       "--replace-monospace: invalid value '' [possible values: never, if-one, always]"},
      {"empty polyfill",
       {"--text-fragments-polyfill=", "x"},
       "--text-fragments-polyfill: invalid value '' [possible values: none, inline, unpkg]"},
      {"enum in capitals",
       {"x", "--replace-monospace=IF-ONE"},
       "--replace-monospace: invalid value 'IF-ONE' [possible values: never, if-one, always]"},
      {"unknown polyfill",
       {"x", "--text-fragments-polyfill", "cdn"},
       "--text-fragments-polyfill: invalid value 'cdn' [possible values: none, inline, unpkg]"},
      {"colour scheme in capitals",
       {"x", "--color-scheme", "Dark"},
       "--color-scheme: invalid value 'Dark' [possible values: light, dark, auto]"},
      {"enum not utf-8",
       {"x", "--color-scheme", "d\xFFrk"},
       "--color-scheme: invalid value \"d\\xFFrk\" [possible values: light, dark, auto]"},
      {"text option not utf-8",
       {"x", "--max-width", "4\xFFin"},
       "--max-width: value is not valid unicode"},
      {"text option not utf-8 after =",
       {"x", "--append-head=\xC0\x80"},
       "--append-head: value is not valid unicode"},
      {"a value that closes the style element",
       {"x", "--max-width", "40em;}</style><script>alert(1)</script>"},
       "--max-width: invalid value '40em;}</style><script>alert(1)</script>': a CSS value cannot "
       "hold ';'"},
      {"a colour that ends its rule",
       {"x", "--inside-bgcolor=red}"},
       "--inside-bgcolor: invalid value 'red}': a CSS value cannot hold '}'"},
      {"a font stack with an unclosed quote",
       {"x", "--base-font-family", "\"Times, serif"},
       "--base-font-family: invalid value \"\\\"Times, serif\": a CSS value cannot hold an "
       "unclosed string"},
      {"a size with an unclosed call",
       {"x", "--inside-margin-when-narrow=calc(1em"},
       "--inside-margin-when-narrow: invalid value 'calc(1em': a CSS value cannot hold an unclosed "
       "'('"},
      {"valued option twice",
       {"x", "--max-width=1in", "--max-width", "2in"},
       "--max-width: cannot be given more than once"},
      {"valued option twice by both names",
       {"x", "-o", "a", "--output-path=b"},
       "--output-path: cannot be given more than once"},
      {"enumerated option twice, the same value",
       {"x", "--color-scheme=dark", "--color-scheme=dark"},
       "--color-scheme: cannot be given more than once"},
      {"the first wrong argument decides",
       {"--max-width", "--force=1", "x"},
       "--max-width: requires a value <MAX_WIDTH>, but --force=1 looks like an option; if it is "
       "the value, write --max-width=--force=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse(c.args);
    EXPECT_FALSE(p.command());
    EXPECT_EQ(p.outcome.exit_status, 2);
    EXPECT_EQ(p.out, "");
    // The full text is compared, which also proves that only one error is printed, even for
    // arguments with several mistakes.
    EXPECT_EQ(p.err, usage_error(c.message));
  }
}

// The message quotes the argument as typed, including any "=dark", while the tip gives only the
// name of the option meant. The word after a mistyped option, such as "dark", is not reported as a
// second error.
TEST(Options, AMistypedOptionGetsATipAndTheBookIsNotUnexpected) {
  struct Case {
    std::vector<std::string> args;
    std::string_view message, tip;
  };
  // The slips covered are a different spelling, wrong capitals, an extra dash, a missing dash and
  // a name cut short. "-force" reads as the flag -f followed by -o with "rce" joined to it, so the
  // message is about -o, but the tip still finds --force.
  const Case cases[] = {
      {{"--colour-scheme", "dark", "book.epub"},
       "The following argument was not expected: --colour-scheme",
       "--color-scheme"},
      {{"book.epub", "--colour-scheme=dark"},
       "The following argument was not expected: --colour-scheme=dark",
       "--color-scheme"},
      {{"book.epub", "--Force"}, "The following argument was not expected: --Force", "--force"},
      {{"book.epub", "---force"}, "The following argument was not expected: ---force", "--force"},
      {{"book.epub", "--output", "out.html"},
       "The following argument was not expected: --output",
       "--output-path"},
      {{"-quite", "book.epub"}, "The following argument was not expected: -quite", "--quiet"},
      {{"-F", "book.epub"}, "The following argument was not expected: -F", "-f"},
      {{"-force", "book.epub"},
       "-force: a value cannot be joined to -o; write -o VALUE or --output-path=VALUE",
       "--force"},
      {{"a", "b", "--colour-scheme", "c"},
       "The following argument was not expected: --colour-scheme",
       "--color-scheme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Parsed p = parse(c.args);
    EXPECT_EQ(p.outcome.exit_status, 2);
    // Written out here because the tip stands between the message and the usage line, where
    // usage_error has no place for one.
    EXPECT_EQ(p.err, "error: " + std::string(c.message) + "\n\n  tip: did you mean '" +
                         std::string(c.tip) +
                         "'?\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>...\n\n"
                         "For more information, try '--help'.\n");
  }
}

// A request for help or the version is answered with status 0 even if a wrong argument stands
// before it. If there are several requests, the leftmost gives the text.
TEST(Options, HelpAndVersionWinWhereverTheyStandAndTheFirstDecides) {
  const std::string version = "tavrel " + std::string(kVersion) + "\n";
  // The expected help texts come from the parser itself, so this test checks which text is printed
  // and not what it says.
  const std::string summary = parse({"-h"}).out;
  const std::string full = parse({"--help"}).out;
  // Without this difference the table could not tell -h from --help, and a mix-up of the two would
  // pass.
  EXPECT_NE(summary, full);
  // The table points at the strings above, so they must outlive it. In "--max-width -V" the -V is
  // not taken as the missing value but answered. "--help=x" is malformed and does not count as a
  // request, so the -h after it decides and the short text is printed.
  const std::pair<std::vector<std::string>, const std::string*> cases[] = {
      {{"-V"}, &version},
      {{"--version", "x"}, &version},
      {{"x", "y", "--help"}, &full},
      {{"--bogus", "--help"}, &full},
      {{"--help", "--bogus"}, &full},
      {{"--max-width", "-V"}, &version},
      {{"--help=x", "-h"}, &summary},
      {{"-fh", "x"}, &summary},
      {{"-V", "-h"}, &version},
      {{"-h", "-V", "--help"}, &summary},
      {{"--help", "-h"}, &full},
  };
  for (const auto& [args, text] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Parsed p = parse(args);
    EXPECT_EQ(p.outcome.exit_status, 0);
    EXPECT_FALSE(p.command());
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.out, *text);
  }
}

// The first line ties the default width to the result for 80 columns, so changing
// kDefaultHelpWidth can make it fail. The second shows only that a narrower width changes the
// text, not where the lines break.
TEST(Options, HelpWrapsToTheWidthItIsGiven) {
  EXPECT_EQ(parse({"--help"}, 80).out, parse({"--help"}).out);
  EXPECT_NE(parse({"--help"}, 60).out, parse({"--help"}, 80).out);
}

}  // namespace
}  // namespace tavrel
