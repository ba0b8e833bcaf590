/*
 * Checks the table that describes the command line arguments, first as data and then against the
 * parser. The opening tests look up single entries by name and pin their fields, and the next one
 * walks the whole table for rules that tie the fields of an entry together. The last feeds each
 * default shown in the table back through parse_command_line() and expects the same settings as
 * without the option. A new argument therefore has to satisfy the general rules even if no case
 * names it.
 */
#include "cli/option_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/ascii.h"
#include "cli/options.h"

namespace tavrel {
namespace {

// Looks through the long and short names, and for a positional argument through the value name, as
// it is written without dashes. The role check keeps "OUTPUT_PATH" from finding --output-path. An
// empty name would match an entry that lacks a long or short name, so pass a real one.
const OptionEntry* find(std::string_view name) {
  const auto table = option_table();
  const auto it = std::find_if(table.begin(), table.end(), [&](const OptionEntry& o) {
    return o.long_name == name || o.short_name == name ||
           (o.role == Role::Positional && o.value_name == name);
  });
  // The pointer outlives the local `table`, so option_table() has to return a view of lasting
  // storage and not a container by value.
  return it == table.end() ? nullptr : &*it;
}

TEST(OptionTable, WhatEachArgumentIsAndTakes) {
  // The book, -h, --help, -V/--version, the twenty options of the record's
  // first fields, and --color-scheme, --fit-small-screens,
  // --inline-stylesheet-resources, --quiet and --toc; those of a run of
  // several books, --jobs, --skip-existing, --index, --open and
  // --no-warm-calibre; and --fast-open, --keep-image-sizes, --reader,
  // --keep-book-scripts, --enhanced and --no-defaults.
  EXPECT_EQ(option_table().size(), 39u);
  struct Case {
    std::string_view name;
    Role role;
    Takes takes;
    ShellOffer offer;
    std::string_view value_name;
  };
  // What an option takes and what a shell offers for it are separate: --ebook-convert and
  // --append-head both take text, but one offers programs and the other text. Arguments that take
  // nothing have an empty value name.
  const Case cases[] = {
      {"EBOOK_PATH", Role::Positional, Takes::Path, ShellOffer::File, "EBOOK_PATH"},
      {"-h", Role::SummaryHelp, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--help", Role::LongHelp, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--version", Role::Version, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--output-path", Role::Option, Takes::Path, ShellOffer::File, "OUTPUT_PATH"},
      {"--ebook-convert", Role::Option, Takes::Text, ShellOffer::Program, "EBOOK_CONVERT"},
      {"--replace-monospace", Role::Option, Takes::Choice, ShellOffer::Choice, "REPLACE_MONOSPACE"},
      {"--text-fragments-polyfill", Role::Option, Takes::Choice, ShellOffer::Choice,
       "TEXT_FRAGMENTS_POLYFILL"},
      {"--color-scheme", Role::Option, Takes::Choice, ShellOffer::Choice, "COLOR_SCHEME"},
      {"--base-font-size", Role::Option, Takes::CssValue, ShellOffer::Text, "BASE_FONT_SIZE"},
      {"--inside-bgcolor", Role::Option, Takes::CssValue, ShellOffer::Text, "INSIDE_BGCOLOR"},
      {"--append-head", Role::Option, Takes::Text, ShellOffer::Text, "APPEND_HEAD"},
      {"--force", Role::Option, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--fit-small-screens", Role::Option, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--keep-temporary-htmlz", Role::Option, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--toc", Role::Option, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--jobs", Role::Option, Takes::Count, ShellOffer::Text, "JOBS"},
      {"--skip-existing", Role::Option, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--index", Role::Option, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--no-warm-calibre", Role::Option, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--fast-open", Role::Option, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--keep-image-sizes", Role::Option, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--reader", Role::Option, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--open", Role::Option, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--keep-book-scripts", Role::Option, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--enhanced", Role::Option, Takes::Nothing, ShellOffer::Nothing, ""},
      {"--no-defaults", Role::Option, Takes::Nothing, ShellOffer::Nothing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OptionEntry* option = find(c.name);
    // Fatal, as the fields are read through the pointer next. A null here means the table has no
    // such name.
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->role, c.role);
    EXPECT_EQ(option->takes, c.takes);
    EXPECT_EQ(option->offer, c.offer);
    EXPECT_EQ(option->value_name, c.value_name);
  }
}

TEST(OptionTable, NamesChoicesAndHelp) {
  const OptionEntry* output = find("-o");
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->long_name, "--output-path");
  // The shown name is the long name if there is one, else the short name, and for the positional
  // argument its value name.
  EXPECT_EQ(output->shown_name(), "--output-path");
  EXPECT_TRUE(output->help.starts_with(
      "The path for the output .html file, or - for standard output. If not specified"));
  // No default at all, unlike --append-head below, whose default is present but empty.
  EXPECT_FALSE(output->default_text);
  EXPECT_EQ(find("-h")->shown_name(), "-h");
  EXPECT_EQ(find("EBOOK_PATH")->shown_name(), "EBOOK_PATH");
  using Names = std::vector<std::string_view>;
  // Compared in order, so reordering the choices in the table fails as well.
  const std::pair<std::string_view, Names> choices[] = {
      {"--replace-serif-and-sans-serif", {"never", "if-one", "always"}},
      {"--replace-monospace", {"never", "if-one", "always"}},
      {"--text-fragments-polyfill", {"none", "inline", "unpkg"}},
      {"--color-scheme", {"light", "dark", "auto"}},
  };
  for (const auto& [name, want] : choices) {
    SCOPED_TRACE(name);
    const OptionEntry* option = find(name);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(Names(option->choices.begin(), option->choices.end()), want);
  }
  EXPECT_EQ(find("--append-head")->default_text, "");
  // The two names lead to the same option, whose long help has to open with the short help word
  // for word.
  EXPECT_TRUE(find("--remove-ebook-ext")->long_help.starts_with(find("-e")->help));
}

TEST(OptionTable, EveryEntryIsWhole) {
  std::set<std::string_view> names;
  for (const OptionEntry& option : option_table()) {
    SCOPED_TRACE(option.shown_name());
    EXPECT_FALSE(option.help.empty());
    // insert() reports false in `second` if the name was already there.
    EXPECT_TRUE(names.insert(option.shown_name()).second) << "named twice";
    // Comparing two truth values checks both directions: an option or the positional argument must
    // have a store, and help and version must not.
    EXPECT_EQ(option.store != nullptr,
              option.role == Role::Option || option.role == Role::Positional);
    // A count may have named values too ("auto").
    EXPECT_EQ(!option.choices.empty(),
              option.takes == Takes::Choice || option.takes == Takes::Count);
    EXPECT_EQ(option.offer == ShellOffer::Nothing, option.takes == Takes::Nothing);
    EXPECT_TRUE(option.short_name.empty() ||
                (option.short_name.size() == 2 && option.short_name[0] == '-'));
    EXPECT_TRUE(option.long_name.empty() || option.long_name.starts_with("--"));
    // Neither the positional argument nor an option without a value shows a default, and the
    // naming rule below does not apply to them. From here on each entry is an option with a value.
    if (option.role == Role::Positional || option.takes == Takes::Nothing) {
      EXPECT_FALSE(option.default_text);
      continue;
    }
    // The value name is the long name in capitals, "-" written "_".
    std::string want;
    // "--base-font-size" loses its two dashes and becomes "BASE_FONT_SIZE": the dashes inside turn
    // into underscores and small letters move down by 'a' - 'A', which is 32. Other characters
    // stay as they are.
    for (const char c : option.long_name.substr(2))
      want += c == '-' ? '_' : static_cast<char>(c - ('a' <= c && c <= 'z' ? 'a' - 'A' : 0));
    EXPECT_EQ(option.value_name, want);
    // Every valued option but the output path has a default to show.
    EXPECT_EQ(option.default_text.has_value(), option.long_name != "--output-path");
  }
}

// The two colours, when given, hold what the record shows without them.
ConvertCommand settled(ConvertCommand command) {
  // A colour that was given and one that was left out may differ in the record although both mean
  // the same default. Filling in both fields on both sides of the comparison removes that
  // difference, and no other.
  command.page.outside_bgcolor = std::string(command.page.outside_bgcolor_or_default());
  command.page.inside_bgcolor = std::string(command.page.inside_bgcolor_or_default());
  return command;
}

TEST(OptionTable, TheDefaultShownIsWhatTheRecordHoldsWithoutTheOption) {
  std::string out, err;
  // The shortest line the parser accepts here: one book and no options.
  const std::vector<std::string> bare = {"book.epub"};
  const ParseOutcome without = parse_command_line(bare, out, err);
  ASSERT_TRUE(without.line);
  for (const OptionEntry& option : option_table()) {
    if (!option.default_text) continue;
    SCOPED_TRACE(option.shown_name());
    // Name and value are joined by "=" into one argument. An empty default then gives
    // "--append-head=", which still carries a value, if an empty one.
    const std::vector<std::string> given = {
        "book.epub", std::string(option.long_name) + "=" + std::string(*option.default_text)};
    const ParseOutcome with = parse_command_line(given, out, err);
    ASSERT_TRUE(with.line) << err;
    // Compares the whole conversion record, so an option that also disturbs another setting is
    // caught. For example "--base-font-size=15px" has to give the same record as no option; a
    // default changed in the table but not in the record fails here.
    EXPECT_EQ(settled(with.line->conversion), settled(without.line->conversion));
  }
}

}  // namespace
}  // namespace tavrel
