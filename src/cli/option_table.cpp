/*
 * Builds at compile time the table of the program's arguments: for each its names, help, default
 * text, accepted values and the function that stores its value in a CommandLine. Most store
 * functions are templates over a pointer to the field they write, and record_of tells from that
 * pointer's type whether the field lies in the conversion's settings or the batch's. They check
 * nothing themselves and rely on the parser having checked choices, digits and ranges before the
 * call. An enumerated option takes its accepted names and its stored values from the same Named
 * array, so the two cannot drift apart.
 */
#include "cli/option_table.h"

#include <array>
#include <filesystem>
#include <string>
#include <type_traits>

#include "cli/command_line.h"
#include "convert/convert.h"
#include "library/batch_settings.h"
#include "platform/path_text.h"

namespace tavrel {
namespace {

// An enumeration's values by the names the command line gives them.
template <class Enum>
struct Named {
  // The exact spelling on the command line. It is both offered as a choice and compared by
  // store_choice, so a rename here changes both, but not the default texts, implied values and
  // help that spell the name out again.
  std::string_view name;
  // What store_choice writes into the settings field when the name matches.
  Enum value;
};

// Shared by --replace-serif-and-sans-serif and --replace-monospace, so a mode added here becomes a
// choice of both. Their default_text and help name "if-one" as plain text and must be changed by
// hand along with it.
constexpr Named<css::FontStackReplacementMode> kModes[] = {
    {"never", css::FontStackReplacementMode::Never},
    {"if-one", css::FontStackReplacementMode::IfOne},
    {"always", css::FontStackReplacementMode::Always},
};
// The choices of --text-fragments-polyfill, whose default_text repeats "inline" from here.
constexpr Named<output::TextFragmentsPolyfill> kPolyfills[] = {
    {"none", output::TextFragmentsPolyfill::None},
    {"inline", output::TextFragmentsPolyfill::Inline},
    {"unpkg", output::TextFragmentsPolyfill::Unpkg},
};
// The choices of --color-scheme. Two names are repeated elsewhere as text: "light" is the option's
// default_text, and "auto" is the value that kEnhanced gives it. Without a matching entry here,
// store_choice would have nothing to store for them.
constexpr Named<output::ColorScheme> kColorSchemes[] = {
    {"light", output::ColorScheme::Light},
    {"dark", output::ColorScheme::Dark},
    {"auto", output::ColorScheme::Auto},
};

// Takes the array by reference, so that its length N is deduced and the result has exactly one
// name for each entry. A new entry in a Named array thus reaches the list of choices without a
// count to adjust.
template <class Enum, std::size_t N>
constexpr std::array<std::string_view, N> names_of(const Named<Enum> (&named)[N]) {
  std::array<std::string_view, N> names{};
  // Keeps the order of the entries, which is the order in which the choices are declared: for
  // kModes, N is 3 and the names come out as "never", "if-one", "always".
  for (std::size_t i = 0; i < N; ++i) names[i] = named[i].name;
  return names;
}

// Computed once at compile time and used by both font replacement options. The names are views of
// the string literals in kModes, so no text is copied.
constexpr auto kModeNames = names_of(kModes);
constexpr auto kPolyfillNames = names_of(kPolyfills);
constexpr auto kColorSchemeNames = names_of(kColorSchemes);

// The record that a field belongs to: a ConvertCommand's lands in the
// settings of every conversion, a BatchSettings' in those of the run.
template <class Record>
struct RecordOf;
// Takes a pointer to member apart by pattern matching: for &ConvertCommand::force, of type bool
// ConvertCommand::*, Value is bool and Record is ConvertCommand. The general template has no
// definition, so that a Field which is not a pointer to member does not compile. A field inherited
// from a base class would give the base as Record, since that is the type the language gives such
// a pointer.
template <class Record, class Value>
struct RecordOf<Value Record::*> {
  using type = Record;
};

// What --enhanced stands for: every reader improvement.
constexpr Implied kEnhanced[] = {
    {"--toc"},
    {"--inline-stylesheet-resources"},
    {"--fit-small-screens"},
    {"--color-scheme", "auto"},
    {"--fast-open"},
    {"--keep-image-sizes"},
    {"--reader"},
};

// The reading layer's panel shows the contents.
constexpr Implied kReader[] = {{"--toc"}};

// An option whose whole effect is on how the others are read.
void store_nothing(CommandLine&, std::string_view) {}

// Returns a reference into the caller's line, so that an assignment through it lands in the
// settings being filled and not in a copy. The store functions below combine it with .*Field and
// so need not name the record themselves.
template <auto Field>
auto& record_of(CommandLine& line) {
  using Record = typename RecordOf<decltype(Field)>::type;
  // This has to be if constexpr: the branch not taken is discarded, so that auto& is deduced from
  // one return only. With a plain if, the two returns would have different types and the function
  // would not compile. A field of any record but BatchSettings takes the second branch, and fails
  // to compile at .*Field if it does not belong to the conversion's settings.
  if constexpr (std::is_same_v<Record, library::BatchSettings>) {
    return line.batch;
  } else {
    return line.conversion;
  }
}

// For options without a value, hence the unnamed parameter. It can only turn a field on, so
// storing it twice is the same as once, and a field that starts out true could not be turned off
// this way. --force sets line.conversion.force, and --index sets line.batch.index.
template <auto Field>
void store_flag(CommandLine& line, std::string_view) {
  record_of<Field>(line).*Field = true;
}

// Turns the argument's bytes into a path through the platform's conversion. Nothing is decided
// here about the special forms of --output-path: "-" for standard output and a path that ends with
// / are stored like any other value, for the run to tell apart.
template <auto Field>
void store_path(CommandLine& line, std::string_view value) {
  record_of<Field>(line).*Field = platform::path_from_bytes(value);
}

// Stores the text as given, an empty one included. The value arrives as a view, so the string made
// here gives the settings a copy of their own that does not depend on how long the argument's text
// lives.
template <auto Field>
void store_text(CommandLine& line, std::string_view value) {
  record_of<Field>(line).*Field = std::string(value);
}

// For the fields of output::PageSettings, which lie one step deeper, in the page member of the
// conversion. record_of cannot reach them, as it stops at the conversion itself. The value stays
// text with its unit: --max-width 40em sets line.conversion.page.max_width to "40em", with no
// number parsed.
template <auto Field>
void store_page(CommandLine& line, std::string_view value) {
  line.conversion.page.*Field = std::string(value);
}

// The parser has matched the value against the names already.
template <auto Field, const auto& NamedValues>
void store_choice(CommandLine& line, std::string_view value) {
  // Goes through the whole array without stopping; the names in each array differ, so at most one
  // matches. For "dark" in kColorSchemes the first entry fails, the second stores
  // ColorScheme::Dark and the third fails. A value that matches no name leaves the field as it
  // was, without an error, which is why the earlier check matters. A table of another enumeration
  // than the field's does not compile.
  for (const auto& named : NamedValues)
    if (named.name == value) record_of<Field>(line).*Field = named.value;
}

// Each book or folder in the order given.
void store_book(CommandLine& line, std::string_view value) {
  // Appends where the other store functions assign, because this is the argument that may be
  // repeated: each call adds one path, and a path given twice is in the list twice.
  line.batch.books.push_back(platform::path_from_bytes(value));
}

// The parser has checked the digits and the range; "auto" is 0.
constexpr std::string_view kAutoJobs = "auto";
// The one word accepted besides a number. It is built from kAutoJobs, as are the comparison in
// store_jobs and the default text of --jobs, so the word is spelled once for all three; the help
// text spells it out itself.
constexpr std::string_view kJobsChoices[] = {kAutoJobs};

// Reads the digits by hand and reports no error, so it depends on the check before it: any other
// character would be taken for a digit and give a wrong number, and a long row of digits would
// wrap around.
void store_jobs(CommandLine& line, std::string_view value) {
  unsigned jobs = 0;
  if (value != kAutoJobs) {
    // Each digit shifts the number one decimal place and is added: "12" gives 0 * 10 + 1 = 1, then
    // 1 * 10 + 2 = 12. The subtraction works because the language guarantees that '0' to '9' have
    // consecutive codes.
    for (const char c : value) jobs = jobs * 10 + static_cast<unsigned>(c - '0');
  }
  // The accepted numbers start at 1, so 0 is free to stand for "auto" without a second field. Code
  // that reads jobs must treat 0 as a request to choose the number, not as no work at all.
  line.batch.jobs = jobs;
}

// A field left out of an entry takes the default that OptionEntry gives it, and the fields named
// must keep the order of their declaration there, or the entry does not compile. The help and
// version entries have a role and no store function, as they set nothing. Some facts are written
// twice and must be changed together: the help of --enhanced lists what kEnhanced implies, and the
// help of --jobs says 64 while its limit comes from library::kMostJobs. To add an option, add its
// field to one of the records and name that field in the entry's store function.
constexpr OptionEntry kOptions[] = {
    {.role = Role::Positional,
     .value_name = "EBOOK_PATH",
     .help = "The path to an .{epub,mobi,azw,azw3,lit,chm} file, or other format that Calibre can "
             "reasonably convert to HTMLZ. See https://manual.calibre-ebook.com/faq.html for a "
             "list of formats it supports, not all of which will convert nicely to HTMLZ. Several "
             "books and folders may be given",
     .long_help =
         "The path to an .{epub,mobi,azw,azw3,lit,chm} file, or other format that Calibre can "
         "reasonably convert to HTMLZ. See https://manual.calibre-ebook.com/faq.html for a list of "
         "formats it supports, not all of which will convert nicely to HTMLZ.\n\n"
         "Several books and folders may be given. A folder is searched with its subfolders for "
         "the files Calibre reads, by their extensions; PDF (which tavrel refuses), plain text, "
         "Markdown, web pages (.html, .htm, .xhtml), hidden files and tavrel's own outputs are "
         "passed over, and a folder that holds an unpacked EPUB is one book. A book without an "
         "extension is converted as its content says: EPUB, MOBI, AZW3, FB2, DOCX or ODT.",
     .takes = Takes::Path,
     .offer = ShellOffer::File,
     .repeats = true,
     .store = store_book},
    {.role = Role::SummaryHelp, .short_name = "-h", .help = "Print help (see more with '--help')"},
    {.role = Role::LongHelp, .long_name = "--help", .help = "Print help (see a summary with '-h')"},
    {.role = Role::Version, .short_name = "-V", .long_name = "--version", .help = "Print version"},
    {.short_name = "-o",
     .long_name = "--output-path",
     .value_name = "OUTPUT_PATH",
     .help = "The path for the output .html file, or - for standard output. If not specified, it "
             "is saved in the directory of the input file, with \".html\" appended to the "
             "existing extension. A folder (one that exists, or a path that ends with /) takes "
             "the outputs, each named after its book",
     .long_help =
         "The path for the output .html file, or - for standard output. If not specified, it is "
         "saved in the directory of the input file, with \".html\" appended to the existing "
         "extension.\n\n"
         "A path that names an existing folder, or ends with / (created then), is the folder for "
         "the outputs, for one book as for several; with several books it must be one. Each "
         "output is named after its book; a book found in a folder given has its output in the "
         "same folders below this one as the book below that folder.",
     .takes = Takes::Path,
     .offer = ShellOffer::File,
     .store = store_path<&ConvertCommand::output_path>,
     .may_be_default = false},
    {.short_name = "-e",
     .long_name = "--remove-ebook-ext",
     .help = "Remove the ebook extension before appending \".html\"",
     .long_help = "Remove the ebook extension before appending \".html\".\n\n"
                  "This is not the default because it makes it harder to find the original ebook "
                  "file when viewing the .html, and because you may have e.g. both .mobi and "
                  ".epub with the same name in a directory.",
     .store = store_flag<&ConvertCommand::remove_ebook_ext>},
    {.short_name = "-f",
     .long_name = "--force",
     .help = "Replace the output .html file if it already exists",
     .store = store_flag<&ConvertCommand::force>},
    {.long_name = "--base-font-size",
     .value_name = "BASE_FONT_SIZE",
     .help = "The base font-size (with a CSS unit) to use for the book text",
     .default_text = "15px",
     .takes = Takes::CssValue,
     .offer = ShellOffer::Text,
     .store = store_page<&output::PageSettings::base_font_size>},
    {.long_name = "--base-font-family",
     .value_name = "BASE_FONT_FAMILY",
     .help = "The base font-family to use for the book text",
     .default_text = "sans-serif",
     .takes = Takes::CssValue,
     .offer = ShellOffer::Text,
     .store = store_page<&output::PageSettings::base_font_family>},
    {.long_name = "--monospace-font-family",
     .value_name = "MONOSPACE_FONT_FAMILY",
     .help = "The monospace font-family to use",
     .default_text = "monospace",
     .takes = Takes::CssValue,
     .offer = ShellOffer::Text,
     .store = store_page<&output::PageSettings::monospace_font_family>},
    {.long_name = "--replace-serif-and-sans-serif",
     .value_name = "REPLACE_SERIF_AND_SANS_SERIF",
     .help = "Font stack replacement mode for serif + sans-serif font stacks, treated as one set. "
             "The default mode \"if-one\" replaces fonts when there is just one distinct font "
             "stack",
     .default_text = "if-one",
     .choices = kModeNames,
     .takes = Takes::Choice,
     .offer = ShellOffer::Choice,
     .store = store_choice<&ConvertCommand::replace_serif_and_sans_serif, kModes>},
    {.long_name = "--replace-monospace",
     .value_name = "REPLACE_MONOSPACE",
     .help = "Font stack replacement mode for monospace font stacks. The default mode \"if-one\" "
             "replaces fonts when there is just one distinct font stack",
     .default_text = "if-one",
     .choices = kModeNames,
     .takes = Takes::Choice,
     .offer = ShellOffer::Choice,
     .store = store_choice<&ConvertCommand::replace_monospace, kModes>},
    {.long_name = "--min-font-size",
     .value_name = "MIN_FONT_SIZE",
     .help = "The minimum font-size (with a CSS unit) to use for the book text. This can be used "
             "to work around issues with bad 'em' sizing making fonts far too small",
     .default_text = "13px",
     .takes = Takes::CssValue,
     .offer = ShellOffer::Text,
     .store = store_page<&output::PageSettings::min_font_size>},
    {.long_name = "--max-width",
     .value_name = "MAX_WIDTH",
     .help = "The max-width (with a CSS unit) to use for the book text",
     .default_text = "5in",
     .takes = Takes::CssValue,
     .offer = ShellOffer::Text,
     .store = store_page<&output::PageSettings::max_width>},
    {.long_name = "--min-line-height",
     .value_name = "MIN_LINE_HEIGHT",
     .help = "The minimum line-height (with an optional CSS unit) to use for the book text",
     .default_text = "1.53333333",
     .takes = Takes::CssValue,
     .offer = ShellOffer::Text,
     .store = store_page<&output::PageSettings::min_line_height>},
    {.long_name = "--inside-margin-when-wide",
     .value_name = "INSIDE_MARGIN_WHEN_WIDE",
     .help = "The CSS size of the inside margin for book text, when the viewport is wide enough "
             "to show the outside margin",
     .default_text = "32px",
     .takes = Takes::CssValue,
     .offer = ShellOffer::Text,
     .store = store_page<&output::PageSettings::inside_margin_when_wide>},
    {.long_name = "--inside-margin-when-narrow",
     .value_name = "INSIDE_MARGIN_WHEN_NARROW",
     .help = "The CSS size of the inside margin for book text, when the viewport is not wide "
             "enough to show the outside margin",
     .default_text = "16px",
     .takes = Takes::CssValue,
     .offer = ShellOffer::Text,
     .store = store_page<&output::PageSettings::inside_margin_when_narrow>},
    {.long_name = "--outside-bgcolor",
     .value_name = "OUTSIDE_BGCOLOR",
     .help = "Background color (any CSS color) to use on the outside margin of the book, i.e. the "
             "<html> where there is no text. Use \"unset\" for no color",
     .default_text = output::kDefaultOutsideBgcolor,
     .takes = Takes::CssValue,
     .offer = ShellOffer::Text,
     .store = store_page<&output::PageSettings::outside_bgcolor>},
    {.long_name = "--inside-bgcolor",
     .value_name = "INSIDE_BGCOLOR",
     .help = "Background color (any CSS color) to use for the text of the book, i.e. the <body>. "
             "Use \"unset\" for no color",
     .default_text = output::kDefaultInsideBgcolor,
     .takes = Takes::CssValue,
     .offer = ShellOffer::Text,
     .store = store_page<&output::PageSettings::inside_bgcolor>},
    {.long_name = "--append-head",
     .value_name = "APPEND_HEAD",
     .help = "Additional HTML to append to <head> in the output HTML. Unlike every other value "
             "it is written as given, unchecked, so give only HTML you trust; the page's "
             "security policy lets its inline <script> elements run",
     .default_text = "",
     .takes = Takes::Text,
     .offer = ShellOffer::Text,
     .store = store_text<&ConvertCommand::append_head>},
    {.long_name = "--ebook-convert",
     .value_name = "EBOOK_CONVERT",
     .help = "Path to the Calibre \"ebook-convert\" executable to use",
     .default_text = "ebook-convert",
     .takes = Takes::Text,
     .offer = ShellOffer::Program,
     .store = store_text<&ConvertCommand::ebook_convert>},
    {.long_name = "--keep-temporary-htmlz",
     .help = "Keep the temporary HTMLZ for debugging purposes",
     .store = store_flag<&ConvertCommand::keep_temporary_htmlz>},
    {.long_name = "--text-fragments-polyfill",
     .value_name = "TEXT_FRAGMENTS_POLYFILL",
     .help = "Which type of Text Fragments polyfill to add (if any) for the benefit of Firefox "
             "and Safari < 16.1 users",
     .default_text = "inline",
     .choices = kPolyfillNames,
     .takes = Takes::Choice,
     .offer = ShellOffer::Choice,
     .store = store_choice<&ConvertCommand::text_fragments_polyfill, kPolyfills>},
    {.long_name = "--color-scheme",
     .value_name = "COLOR_SCHEME",
     .help = "Colors of the page: \"light\" as the book has them, \"dark\" for light text on dark "
             "backgrounds (images unchanged), \"auto\" to follow the reader's system setting",
     .default_text = "light",
     .choices = kColorSchemeNames,
     .takes = Takes::Choice,
     .offer = ShellOffer::Choice,
     .store = store_choice<&ConvertCommand::color_scheme, kColorSchemes>},
    {.long_name = "--fit-small-screens",
     .help = "Keep every element within the text column on narrow screens such as phones: wide "
             "blocks and tables are narrowed or scrolled, preformatted text scrolls",
     .store = store_flag<&ConvertCommand::fit_small_screens>},
    {.long_name = "--inline-stylesheet-resources",
     .help = "Embed the fonts that the book's stylesheet refers to (@font-face) as data: URIs, "
             "as its pictures (list bullets, backgrounds) always are. A font that Calibre left "
             "out of the HTMLZ is taken from the input book when that is an EPUB or another ZIP "
             "archive, its obfuscation undone",
     .store = store_flag<&ConvertCommand::inline_stylesheet_resources>},
    {.long_name = "--quiet",
     .help = "Show no progress line on the terminal while Calibre converts the book",
     .store = store_flag<&ConvertCommand::quiet>},
    {.long_name = "--toc",
     .help = "Add a table of contents after the cover, under a label that folds it away: the "
             "book's own (its EPUB navigation) where it can be followed, else a list of links to "
             "the book's h1, h2 and h3 headings",
     .store = store_flag<&ConvertCommand::toc>},
    {.long_name = "--fast-open",
     .help = "Let a long book open at once: the browser lays out only the parts of the book near "
             "the screen (CSS content-visibility), while find-in-page, links and printing still "
             "reach the whole book",
     .store = store_flag<&ConvertCommand::fast_open>},
    {.long_name = "--keep-image-sizes",
     .help = "Keep the sizes the book gives its images (a symbol 1em high, an ornament 30% wide) "
             "instead of showing every image at its natural size, still within the text column "
             "and with its aspect ratio",
     .store = store_flag<&ConvertCommand::keep_image_sizes>},
    {.long_name = "--reader",
     .help = "A reading layer, the program's own small script: each book's place kept in the "
             "browser, a progress bar, a button for the contents (--toc), text size, theme and "
             "column width, and footnotes in a popup",
     .long_help =
         "A reading layer, the program's own small script: each book's place kept in the "
         "browser, a progress bar, a button for the contents (--toc), text size, theme and column "
         "width, and footnotes in a popup.\n\n"
         "The place is kept in the browser's storage for each book and returned to when the page "
         "is reloaded or opened again, unless the address has a fragment (#id, #:~:text=). Text "
         "size, theme (light, sepia, dark) and column width hold for every book. The page's "
         "security policy allows the script by its hash, as it does the program's others. "
         "Without script, or where storage is refused, the page reads as without the option.",
     .store = store_flag<&ConvertCommand::reader>,
     .implies = kReader},
    {.long_name = "--keep-book-scripts",
     .help = "Keep the book's own scripts, which are otherwise dropped (script elements, event "
             "handlers, javascript: links, frame documents, refreshes), and let them run: only for "
             "a book you trust, such as a quiz. They can fetch nothing, but can open other pages",
     .store = store_flag<&ConvertCommand::keep_book_scripts>},
    {.long_name = "--enhanced",
     .help = "Every reader improvement at once: --toc, --inline-stylesheet-resources, "
             "--fit-small-screens, --color-scheme auto, --fast-open, --keep-image-sizes and "
             "--reader. Each option given itself keeps its own value",
     .store = store_nothing,
     .implies = kEnhanced},
    {.long_name = "--no-defaults",
     .help = "Read no defaults file ($XDG_CONFIG_HOME/tavrel/options, else "
             "~/.config/tavrel/options; %APPDATA%\\tavrel\\options on Windows: one option a line, "
             "as on the command line, read before it)",
     .store = store_nothing,
     .may_be_default = false},
    {.short_name = "-j",
     .long_name = "--jobs",
     .value_name = "JOBS",
     .help = "How many books to convert at once, from 1 to 64; \"auto\" is one per processor "
             "core, but no more than one per 1.5 GB of memory (Calibre can take 1 GB for a book)",
     .default_text = kAutoJobs,
     .choices = kJobsChoices,
     .takes = Takes::Count,
     .offer = ShellOffer::Text,
     .most = library::kMostJobs,
     .store = store_jobs,
     .may_be_default = false},
    {.long_name = "--skip-existing",
     .help = "Leave a book alone when its output exists and is newer than the book, and replace "
             "an older output, so that the same command run again converts only the books that "
             "are new or have changed",
     .store = store_flag<&library::BatchSettings::skip_existing>},
    {.long_name = "--index",
     .help = "Also write index.html in the output folder, a page that lists every converted book "
             "with its cover, title and author, each linked to its output; a later run adds to it",
     .store = store_flag<&library::BatchSettings::index>,
     .may_be_default = false},
    {.long_name = "--open",
     .help = "Open the output in the default web browser once it is written (xdg-open, open or "
             "the Windows shell); with several books, the index page of --index",
     .store = store_flag<&library::BatchSettings::open>},
    {.long_name = "--no-warm-calibre",
     .help = "With several books, start a separate ebook-convert for each one, instead of "
             "converting each in a copy of one Calibre loaded once for the whole run",
     .store = store_flag<&library::BatchSettings::no_warm_calibre>},
};

}  // namespace

// Hands out a view of the constant array, not a copy. The array has static storage, so the span
// and the entries in it stay valid for the whole run, and callers on several threads can read them
// at once because nothing writes to them.
std::span<const OptionEntry> option_table() { return kOptions; }

}  // namespace tavrel
