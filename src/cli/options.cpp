#include "cli/options.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "base/version.h"
#include "cli/command_description.h"
#include "platform/path_text.h"

namespace tavrel {
namespace {

constexpr std::string_view kAbout = "Convert an ebook to a self-contained HTML file";

constexpr std::string_view kEbookPathHelp =
    "The path to an .{epub,mobi,azw,azw3,lit,chm} file, or other format that Calibre can "
    "reasonably convert to HTMLZ. See https://manual.calibre-ebook.com/faq.html for a list of "
    "formats it supports, not all of which will convert nicely to HTMLZ";
constexpr std::string_view kRemoveEbookExtHelp =
    "Remove the ebook extension before appending \".html\"";
constexpr std::string_view kRemoveEbookExtLongHelp =
    "Remove the ebook extension before appending \".html\".\n\n"
    "This is not the default because it makes it harder to find the original ebook file when "
    "viewing the .html, and because you may have e.g. both .mobi and .epub with the same name in "
    "a directory.";
constexpr std::string_view kReplacementModeNote =
    ". The default mode \"if-one\" replaces fonts when there is just one distinct font stack";

template <class Enum>
struct EnumName {
  std::string_view name;
  Enum value;
};

constexpr std::array<EnumName<css::FontStackReplacementMode>, 3> kModeNames{{
    {"never", css::FontStackReplacementMode::Never},
    {"if-one", css::FontStackReplacementMode::IfOne},
    {"always", css::FontStackReplacementMode::Always},
}};
constexpr std::array<EnumName<output::TextFragmentsPolyfill>, 3> kPolyfillNames{{
    {"none", output::TextFragmentsPolyfill::None},
    {"inline", output::TextFragmentsPolyfill::Inline},
    {"unpkg", output::TextFragmentsPolyfill::Unpkg},
}};

constexpr std::array<EnumName<output::ColorScheme>, 3> kColorSchemeNames{{
    {"light", output::ColorScheme::Light},
    {"dark", output::ColorScheme::Dark},
    {"auto", output::ColorScheme::Auto},
}};

template <class Enum, std::size_t N>
std::vector<std::string> names_of(const std::array<EnumName<Enum>, N>& table) {
  std::vector<std::string> names;
  for (const auto& entry : table) names.emplace_back(entry.name);
  return names;
}

template <class Enum, std::size_t N>
std::string name_of(const std::array<EnumName<Enum>, N>& table, Enum value) {
  for (const auto& entry : table)
    if (entry.value == value) return std::string(entry.name);
  return std::string(table[0].name);  // unreachable: every value has its name
}

template <class Enum, std::size_t N>
Enum value_of(const std::array<EnumName<Enum>, N>& table, const std::string& name) {
  for (const auto& entry : table)
    if (entry.name == name) return entry.value;
  return table[0].value;  // unreachable: the parser accepted only these names
}

// CLI11 reads "--name=" as "--name" and takes the next argument as its value.
// Such an argument gets this mark appended before parsing, so the value after
// "=" stays the empty text it is; no process argument can hold a NUL. Every
// valued option drops the mark before its checks, and error texts lose it.
constexpr char kEmptyValueMark = '\0';

std::vector<std::string> mark_empty_values(std::span<const std::string> arguments) {
  std::vector<std::string> marked(arguments.begin(), arguments.end());
  for (std::string& arg : marked)
    if (arg.starts_with("--") && arg.size() > 2 && arg.find('=') == arg.size() - 1)
      arg += kEmptyValueMark;
  return marked;
}

const CLI::Validator& drop_empty_value_mark() {
  static const CLI::Validator v(
      [](std::string& value) {
        if (!value.empty() && value.back() == kEmptyValueMark) value.pop_back();
        return std::string();
      },
      "", "EMPTY_VALUE_MARK");
  return v;
}

std::string without_marks(std::string text) {
  std::erase(text, kEmptyValueMark);
  return text;
}

const CLI::Validator& non_empty() {
  static const CLI::Validator v(
      [](std::string& value) {
        return value.empty() ? std::string("value must not be empty") : "";
      },
      "", "NON_EMPTY");
  return v;
}

const CLI::Validator& valid_unicode() {
  static const CLI::Validator v(
      [](std::string& value) {
        return is_valid_utf8(value) ? std::string() : std::string("value is not valid unicode");
      },
      "", "UNICODE");
  return v;
}

// Raw values as the parser delivers them; turned into ConvertCommand after.
struct RawValues {
  std::string ebook_path;
  std::string output_path;
  std::string replace_serif_and_sans_serif;
  std::string replace_monospace;
  std::string text_fragments_polyfill;
  std::string color_scheme;
  std::string outside_bgcolor{output::kDefaultOutsideBgcolor};
  std::string inside_bgcolor{output::kDefaultInsideBgcolor};
};

// Help output: the about text, the usage line, then each argument with its
// help, its default and its accepted values. "-h" gives the summary (one
// block per argument), "--help" the long form (long helps, blank lines).
class HelpFormatter : public CLI::FormatterBase {
 public:
  std::map<const CLI::Option*, std::vector<std::string>> possible_values;
  bool long_form = false;

  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    std::string out = fmt::format("{}\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>\n\nArguments:\n",
                                  app->get_description());
    const auto options = app->get_options();
    for (const CLI::Option* opt : options)
      if (opt->get_positional()) out += entry(fmt::format("<{}>", opt->get_name()), *opt);
    out += long_form ? "Options:\n" : "\nOptions:\n";
    for (const CLI::Option* opt : options)
      if (!opt->get_positional()) out += entry(names(*opt), *opt);
    return out;
  }

 private:
  static std::string names(const CLI::Option& opt) {
    std::string text;
    const auto& shorts = opt.get_snames();
    const auto& longs = opt.get_lnames();
    text += shorts.empty() ? "    " : fmt::format("-{}", shorts.front());
    if (!longs.empty()) text += (shorts.empty() ? "" : ", ") + ("--" + longs.front());
    if (opt.get_type_size() > 0 && !opt.get_type_name().empty())
      text += fmt::format(" <{}>", opt.get_type_name());
    return text;
  }

  std::string entry(const std::string& head, const CLI::Option& opt) const {
    std::string help = opt.get_description();
    if (opt.get_type_size() > 0 && !opt.get_default_str().empty() && !opt.get_positional())
      help += fmt::format(" [default: {}]", opt.get_default_str());
    if (const auto it = possible_values.find(&opt); it != possible_values.end()) {
      std::string joined;
      for (const auto& v : it->second) joined += (joined.empty() ? "" : ", ") + v;
      help += fmt::format(" [possible values: {}]", joined);
    }
    std::string indented = "          ";
    for (const char c : help) {
      indented += c;
      if (c == '\n') indented += "          ";
    }
    // Blank lines of a long help carry no trailing spaces.
    std::string cleaned;
    for (std::size_t i = 0; i < indented.size(); ++i) {
      if (indented[i] == '\n' && indented.compare(i + 1, 10, "          ") == 0 &&
          i + 11 < indented.size() && indented[i + 11] == '\n') {
        cleaned += '\n';
        i += 10;
        continue;
      }
      cleaned += indented[i];
    }
    return fmt::format("  {}\n{}\n{}", head, cleaned, long_form ? "\n" : "");
  }
};

struct Command {
  CLI::App app{std::string(kAbout), "tavrel"};
  RawValues raw;
  CLI::Option* remove_ebook_ext = nullptr;
  CLI::Option* outside_bgcolor = nullptr;
  CLI::Option* inside_bgcolor = nullptr;
  std::shared_ptr<HelpFormatter> formatter = std::make_shared<HelpFormatter>();
};

// Builds the command description in the declared order of ConvertCommand.
void describe(Command& c, ConvertCommand& cmd) {
  CLI::App& app = c.app;
  app.formatter(c.formatter);
  app.set_help_flag("-h", "Print help (see more with '--help')");
  app.set_help_all_flag("--help", "Print help (see a summary with '-h')");
  app.set_version_flag("-V,--version", fmt::format("tavrel {}", kVersion), "Print version");
  auto enumerated = [&](CLI::Option* opt, std::vector<std::string> values) {
    c.formatter->possible_values[opt] = values;
    std::string accepted;
    for (const auto& v : values) accepted += (accepted.empty() ? "" : ", ") + v;
    opt->check(CLI::Validator(
        [values, accepted](std::string& value) {
          for (const auto& v : values)
            if (v == value) return std::string();
          return fmt::format("invalid value '{}' [possible values: {}]", value, accepted);
        },
        "", "ONE_OF"));
  };
  // The enumerated options start out as the record's defaults, by name.
  c.raw.replace_serif_and_sans_serif = name_of(kModeNames, cmd.replace_serif_and_sans_serif);
  c.raw.replace_monospace = name_of(kModeNames, cmd.replace_monospace);
  c.raw.text_fragments_polyfill = name_of(kPolyfillNames, cmd.text_fragments_polyfill);
  c.raw.color_scheme = name_of(kColorSchemeNames, cmd.color_scheme);
  app.allow_windows_style_options(false);
  app.option_defaults()->disable_flag_override();

  auto text = [&](const char* names, std::string& field, const char* value_name,
                  std::string_view help) {
    return app.add_option(names, field, std::string(help))
        ->type_name(value_name)
        ->default_str(field)
        ->check(valid_unicode());
  };

  app.add_option("EBOOK_PATH", c.raw.ebook_path, std::string(kEbookPathHelp))
      ->type_name("")
      ->required()
      ->check(non_empty());
  app.add_option("-o,--output-path", c.raw.output_path,
                 "The path for the output .html file. If not specified, it is saved in the "
                 "directory of the input file, with \".html\" appended to the existing extension")
      ->type_name("OUTPUT_PATH")
      ->check(non_empty());
  c.remove_ebook_ext =
      app.add_flag("-e,--remove-ebook-ext", cmd.remove_ebook_ext, std::string(kRemoveEbookExtHelp));
  app.add_flag("-f,--force", cmd.force, "Replace the output .html file if it already exists");
  text("--base-font-size", cmd.page.base_font_size, "BASE_FONT_SIZE",
       "The base font-size (with a CSS unit) to use for the book text");
  text("--base-font-family", cmd.page.base_font_family, "BASE_FONT_FAMILY",
       "The base font-family to use for the book text");
  text("--monospace-font-family", cmd.page.monospace_font_family, "MONOSPACE_FONT_FAMILY",
       "The monospace font-family to use");
  enumerated(
      app.add_option("--replace-serif-and-sans-serif", c.raw.replace_serif_and_sans_serif,
                     fmt::format("Font stack replacement mode for serif + sans-serif font stacks, "
                                 "treated as one set{}",
                                 kReplacementModeNote))
          ->type_name("REPLACE_SERIF_AND_SANS_SERIF")
          ->default_str(c.raw.replace_serif_and_sans_serif),
      names_of(kModeNames));
  enumerated(app.add_option("--replace-monospace", c.raw.replace_monospace,
                            fmt::format("Font stack replacement mode for monospace font stacks{}",
                                        kReplacementModeNote))
                 ->type_name("REPLACE_MONOSPACE")
                 ->default_str(c.raw.replace_monospace),
             names_of(kModeNames));
  text("--min-font-size", cmd.page.min_font_size, "MIN_FONT_SIZE",
       "The minimum font-size (with a CSS unit) to use for the book text. This can be used to "
       "work around issues with bad 'em' sizing making fonts far too small");
  text("--max-width", cmd.page.max_width, "MAX_WIDTH",
       "The max-width (with a CSS unit) to use for the book text");
  text("--min-line-height", cmd.page.min_line_height, "MIN_LINE_HEIGHT",
       "The minimum line-height (with an optional CSS unit) to use for the book text");
  text("--inside-margin-when-wide", cmd.page.inside_margin_when_wide, "INSIDE_MARGIN_WHEN_WIDE",
       "The CSS size of the inside margin for book text, when the viewport is wide enough to "
       "show the outside margin");
  text("--inside-margin-when-narrow", cmd.page.inside_margin_when_narrow,
       "INSIDE_MARGIN_WHEN_NARROW",
       "The CSS size of the inside margin for book text, when the viewport is not wide enough "
       "to show the outside margin");
  c.outside_bgcolor =
      text("--outside-bgcolor", c.raw.outside_bgcolor, "OUTSIDE_BGCOLOR",
           "Background color (any CSS color) to use on the outside margin of the book, i.e. the "
           "<html> where there is no text. Use \"unset\" for no color");
  c.inside_bgcolor =
      text("--inside-bgcolor", c.raw.inside_bgcolor, "INSIDE_BGCOLOR",
           "Background color (any CSS color) to use for the text of the book, i.e. the <body>. Use "
           "\"unset\" for no color");
  text("--append-head", cmd.append_head, "APPEND_HEAD",
       "Additional HTML to append to <head> in the output HTML");
  text("--ebook-convert", cmd.ebook_convert, "EBOOK_CONVERT",
       "Path to the Calibre \"ebook-convert\" executable to use");
  app.add_flag("--keep-temporary-htmlz", cmd.keep_temporary_htmlz,
               "Keep the temporary HTMLZ for debugging purposes");
  enumerated(
      app.add_option("--text-fragments-polyfill", c.raw.text_fragments_polyfill,
                     "Which type of Text Fragments polyfill to add (if any) for the benefit of "
                     "Firefox and Safari < 16.1 users")
          ->type_name("TEXT_FRAGMENTS_POLYFILL")
          ->default_str(c.raw.text_fragments_polyfill),
      names_of(kPolyfillNames));
  enumerated(app.add_option("--color-scheme", c.raw.color_scheme,
                            "Colors of the page: \"light\" as the book has them, \"dark\" for "
                            "light text on dark backgrounds (images unchanged), \"auto\" to "
                            "follow the reader's system setting")
                 ->type_name("COLOR_SCHEME")
                 ->default_str(c.raw.color_scheme),
             names_of(kColorSchemeNames));
  app.add_flag("--fit-small-screens", cmd.fit_small_screens,
               "Keep every element within the text column on narrow screens such as phones: "
               "wide blocks and tables are narrowed or scrolled, preformatted text scrolls");
  app.add_flag("--inline-stylesheet-resources", cmd.inline_stylesheet_resources,
               "Embed the images and fonts that the book's stylesheet refers to (list bullets, "
               "backgrounds, @font-face fonts) as data: URIs. A font that Calibre left out of the "
               "HTMLZ is taken from the input book when that is an EPUB or another ZIP archive");
  app.add_flag("--quiet", cmd.quiet,
               "Show no progress line on the terminal while Calibre converts the book");
  app.add_flag("--toc", cmd.toc,
               "Add a table of contents after the cover: a list of links to the book's h1, h2 "
               "and h3 headings");
}

std::string usage_error(const std::string& message) {
  return fmt::format(
      "error: {}\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>\n\nFor more information, try '--help'.\n",
      message);
}

}  // namespace

ParseOutcome parse_command_line(std::span<const std::string> arguments, std::string& out,
                                std::string& err) {
  ConvertCommand cmd;
  Command c;
  describe(c, cmd);
  for (CLI::Option* opt : c.app.get_options())
    if (opt->get_type_size() > 0) opt->transform(drop_empty_value_mark());
  // CLI11 takes the arguments last-first.
  std::vector<std::string> marked = mark_empty_values(arguments);
  std::vector<std::string> reversed(marked.rbegin(), marked.rend());
  try {
    c.app.parse(reversed);
  } catch (const CLI::CallForAllHelp&) {
    c.remove_ebook_ext->description(std::string(kRemoveEbookExtLongHelp));
    c.formatter->long_form = true;
    out = c.app.help("", CLI::AppFormatMode::Normal);
    return {std::nullopt, 0};
  } catch (const CLI::CallForHelp&) {
    out = c.app.help();
    return {std::nullopt, 0};
  } catch (const CLI::CallForVersion&) {
    out = fmt::format("tavrel {}\n", kVersion);
    return {std::nullopt, 0};
  } catch (const CLI::ParseError& e) {
    err = usage_error(without_marks(e.what()));
    return {std::nullopt, 2};
  }
  cmd.ebook_path = platform::path_from_bytes(c.raw.ebook_path);
  if (!c.raw.output_path.empty()) cmd.output_path = platform::path_from_bytes(c.raw.output_path);
  cmd.replace_serif_and_sans_serif = value_of(kModeNames, c.raw.replace_serif_and_sans_serif);
  cmd.replace_monospace = value_of(kModeNames, c.raw.replace_monospace);
  cmd.text_fragments_polyfill = value_of(kPolyfillNames, c.raw.text_fragments_polyfill);
  cmd.color_scheme = value_of(kColorSchemeNames, c.raw.color_scheme);
  if (c.outside_bgcolor->count() > 0) cmd.page.outside_bgcolor = c.raw.outside_bgcolor;
  if (c.inside_bgcolor->count() > 0) cmd.page.inside_bgcolor = c.raw.inside_bgcolor;
  return {std::move(cmd), 0};
}

void with_command_description(const std::function<void(CLI::App&, const OptionChoices&)>& use) {
  ConvertCommand cmd;
  Command c;
  describe(c, cmd);
  use(c.app, c.formatter->possible_values);
}

}  // namespace tavrel
