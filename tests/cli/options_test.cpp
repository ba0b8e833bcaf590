#include "cli/options.h"

#include <gtest/gtest.h>

#include "base/version.h"

namespace tavrel {
namespace {

struct Parsed {
  ParseOutcome outcome;
  std::string out, err;
};

Parsed parse(std::vector<std::string> args) {
  Parsed p;
  p.outcome = parse_command_line(args, p.out, p.err);
  return p;
}

TEST(Options, DefaultsForABarePath) {
  Parsed p = parse({"book.epub"});
  ASSERT_TRUE(p.outcome.command);
  const ConvertCommand& c = *p.outcome.command;
  EXPECT_EQ(c.ebook_path, "book.epub");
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
  EXPECT_FALSE(c.page.outside_bgcolor);
  EXPECT_FALSE(c.page.inside_bgcolor);
  EXPECT_EQ(c.append_head, "");
  EXPECT_EQ(c.ebook_convert, "ebook-convert");
  EXPECT_EQ(c.text_fragments_polyfill, output::TextFragmentsPolyfill::Inline);
  EXPECT_EQ(c.color_scheme, output::ColorScheme::Light);
  EXPECT_FALSE(c.fit_small_screens);
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "");
}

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
                    "book.epub"});
  ASSERT_TRUE(p.outcome.command) << p.err;
  const ConvertCommand& c = *p.outcome.command;
  EXPECT_EQ(c.ebook_path, "book.epub");
  EXPECT_EQ(c.output_path, std::filesystem::path("out.html"));
  EXPECT_TRUE(c.remove_ebook_ext && c.force && c.keep_temporary_htmlz &&
              c.inline_stylesheet_resources && c.quiet && c.toc);
  EXPECT_EQ(c.page.base_font_size, "16px");
  EXPECT_EQ(c.page.base_font_family, "Georgia, serif");
  EXPECT_EQ(c.page.monospace_font_family, "Mono");
  EXPECT_EQ(c.replace_serif_and_sans_serif, css::FontStackReplacementMode::Always);
  EXPECT_EQ(c.replace_monospace, css::FontStackReplacementMode::Never);
  EXPECT_EQ(c.page.min_font_size, "1em");
  EXPECT_EQ(c.page.max_width, "40em");
  EXPECT_EQ(c.page.min_line_height, "1.5");
  EXPECT_EQ(c.page.inside_margin_when_wide, " 1px ");
  EXPECT_EQ(c.page.inside_margin_when_narrow, "2px");
  EXPECT_EQ(c.page.outside_bgcolor, "unset");
  EXPECT_EQ(c.page.inside_bgcolor, "#fff");
  EXPECT_EQ(c.append_head, "<meta x>");
  EXPECT_EQ(c.ebook_convert, "/opt/ec");
  EXPECT_EQ(c.text_fragments_polyfill, output::TextFragmentsPolyfill::Unpkg);
  EXPECT_EQ(c.color_scheme, output::ColorScheme::Auto);
  EXPECT_TRUE(c.fit_small_screens);
}

TEST(Options, PositionalMayStandAnywhereAndPathsMayBeAnyBytes) {
  Parsed p = parse({"-f", "b\xFF\xFEk.epub", "--max-width", "3in"});
  ASSERT_TRUE(p.outcome.command) << p.err;
  EXPECT_EQ(p.outcome.command->ebook_path.native(), "b\xFF\xFEk.epub");
  EXPECT_EQ(p.outcome.command->page.max_width, "3in");
  Parsed empty_text = parse({"--append-head", "", "x"});
  ASSERT_TRUE(empty_text.outcome.command);
  EXPECT_EQ(empty_text.outcome.command->append_head, "");
}

TEST(Options, AValueAfterEqualsIsThatTextEvenWhenEmpty) {
  // Every text option, joined to an empty value, and followed by an argument
  // that must stay an option of its own (or, last, the book).
  using Field = std::string (*)(const ConvertCommand&);
  const std::pair<std::string_view, Field> text_options[] = {
      {"--base-font-size", [](const ConvertCommand& c) { return c.page.base_font_size; }},
      {"--base-font-family", [](const ConvertCommand& c) { return c.page.base_font_family; }},
      {"--monospace-font-family",
       [](const ConvertCommand& c) { return c.page.monospace_font_family; }},
      {"--min-font-size", [](const ConvertCommand& c) { return c.page.min_font_size; }},
      {"--max-width", [](const ConvertCommand& c) { return c.page.max_width; }},
      {"--min-line-height", [](const ConvertCommand& c) { return c.page.min_line_height; }},
      {"--inside-margin-when-wide",
       [](const ConvertCommand& c) { return c.page.inside_margin_when_wide; }},
      {"--inside-margin-when-narrow",
       [](const ConvertCommand& c) { return c.page.inside_margin_when_narrow; }},
      {"--outside-bgcolor", [](const ConvertCommand& c) { return c.page.outside_bgcolor.value(); }},
      {"--inside-bgcolor", [](const ConvertCommand& c) { return c.page.inside_bgcolor.value(); }},
      {"--append-head", [](const ConvertCommand& c) { return c.append_head; }},
      {"--ebook-convert", [](const ConvertCommand& c) { return c.ebook_convert; }},
  };
  for (const auto& [name, field] : text_options) {
    SCOPED_TRACE(name);
    const std::string joined = std::string(name) + "=";
    const std::vector<std::string> forms[] = {
        {joined, "--force", "book.epub"},  // the flag after it stays a flag
        {"-f", "book.epub", joined},       // last, with nothing left to take
        {std::string(name), "", "-f", "book.epub"},
    };
    for (const auto& args : forms) {
      Parsed p = parse(args);
      ASSERT_TRUE(p.outcome.command) << p.err;
      EXPECT_EQ(field(*p.outcome.command), "");
      EXPECT_TRUE(p.outcome.command->force);
      EXPECT_EQ(p.outcome.command->ebook_path, "book.epub");
    }
  }

  // A value that merely ends in "=" or holds one is kept whole.
  Parsed p = parse({"--append-head", "--max-width=", "--base-font-family=a=", "b.epub"});
  ASSERT_TRUE(p.outcome.command) << p.err;
  EXPECT_EQ(p.outcome.command->append_head, "--max-width=");
  EXPECT_EQ(p.outcome.command->page.max_width, "5in");
  EXPECT_EQ(p.outcome.command->page.base_font_family, "a=");
  Parsed after_marker = parse({"-f", "--", "--x="});
  ASSERT_TRUE(after_marker.outcome.command) << after_marker.err;
  EXPECT_EQ(after_marker.outcome.command->ebook_path, "--x=");
}

TEST(Options, UsageErrorsGoToStandardErrorWithStatusTwo) {
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    std::string_view message;
  };
  const Case cases[] = {
      {"no arguments", {}, "EBOOK_PATH is required"},
      {"unknown option", {"--bogus", "x"}, "The following argument was not expected: --bogus"},
      {"second positional", {"x", "y"}, "The following argument was not expected: y"},
      {"valued option without value",
       {"x", "--max-width"},
       "--max-width: 1 required MAX_WIDTH missing"},
      {"empty path", {""}, "EBOOK_PATH: value must not be empty"},
      {"empty output path", {"x", "--output-path="}, "--output-path: value must not be empty"},
      {"empty output path, separate", {"x", "-o", ""}, "--output-path: value must not be empty"},
      {"empty output path before an option",
       {"--output-path=", "--force", "x"},
       "--output-path: value must not be empty"},
      {"empty value for a flag", {"x", "--force="}, "force was given a disallowed flag override"},
      {"empty mode",
       {"x", "--replace-monospace=", "never"},
       "--replace-monospace: invalid value '' [possible values: never, if-one, always]"},
      {"empty polyfill",
       {"--text-fragments-polyfill=", "x"},
       "--text-fragments-polyfill: invalid value '' [possible values: none, inline, unpkg]"},
      {"unknown option with empty value",
       {"x", "--bogus="},
       "The following argument was not expected: --bogus="},
      {"value for a flag", {"x", "--force=yes"}, "force was given a disallowed flag override"},
      {"enum in capitals",
       {"x", "--replace-monospace=IF-ONE"},
       "--replace-monospace: invalid value 'IF-ONE' [possible values: never, if-one, always]"},
      {"unknown polyfill",
       {"x", "--text-fragments-polyfill", "cdn"},
       "--text-fragments-polyfill: invalid value 'cdn' [possible values: none, inline, unpkg]"},
      {"colour scheme in capitals",
       {"x", "--color-scheme", "Dark"},
       "--color-scheme: invalid value 'Dark' [possible values: light, dark, auto]"},
      {"text option not utf-8",
       {"x", "--max-width", "4\xFFin"},
       "--max-width: value is not valid unicode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse(c.args);
    EXPECT_FALSE(p.outcome.command);
    EXPECT_EQ(p.outcome.exit_status, 2);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "error: " + std::string(c.message) +
                         "\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>\n\n"
                         "For more information, try '--help'.\n");
  }
}

TEST(Options, VersionAndHelpGoToStandardOutputWithStatusZero) {
  Parsed v = parse({"-V"});
  const std::string version = "tavrel " + std::string(kVersion) + "\n";
  EXPECT_EQ(v.out, version);
  EXPECT_EQ(v.outcome.exit_status, 0);
  EXPECT_FALSE(v.outcome.command);
  EXPECT_EQ(parse({"--version", "x"}).out, version);

  Parsed summary = parse({"-h"});
  Parsed full = parse({"--help"});
  for (const Parsed* p : {&summary, &full}) {
    EXPECT_EQ(p->outcome.exit_status, 0);
    EXPECT_FALSE(p->outcome.command);
    EXPECT_EQ(p->err, "");
    EXPECT_TRUE(
        p->out.starts_with("Convert an ebook to a self-contained HTML file\n\n"
                           "Usage: tavrel [OPTIONS] <EBOOK_PATH>\n"));
    EXPECT_NE(p->out.find("The base font-size (with a CSS unit) to use for the book text "
                          "[default: 15px]"),
              std::string::npos);
    EXPECT_NE(p->out.find("[default: if-one] [possible values: never, if-one, always]"),
              std::string::npos);
    EXPECT_NE(p->out.find("[default: inline] [possible values: none, inline, unpkg]"),
              std::string::npos);
    EXPECT_NE(p->out.find("See https://manual.calibre-ebook.com/faq.html for a list"),
              std::string::npos);
  }
  const std::string long_help =
      "Remove the ebook extension before appending \".html\".\n\n          This is not the "
      "default because it makes it harder to find the original ebook file when viewing the "
      ".html, and because you may have e.g. both .mobi and .epub with the same name in a "
      "directory.";
  EXPECT_NE(full.out.find(long_help), std::string::npos);
  EXPECT_EQ(summary.out.find("This is not the default"), std::string::npos);
  EXPECT_NE(summary.out.find("Remove the ebook extension before appending \".html\"\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tavrel
