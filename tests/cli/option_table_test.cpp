#include "cli/option_table.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrel {
namespace {

const OptionEntry* find(const std::vector<OptionEntry>& table, std::string_view name) {
  const auto it = std::find_if(table.begin(), table.end(), [&](const OptionEntry& s) {
    return (s.positional && s.value_name == name) ||
           std::find(s.long_names.begin(), s.long_names.end(), name) != s.long_names.end() ||
           std::find(s.short_names.begin(), s.short_names.end(), name) != s.short_names.end();
  });
  return it == table.end() ? nullptr : &*it;
}

TEST(OptionTable, WhatEachArgumentTakes) {
  const auto table = option_table();
  // The parser's help and version (3 entries: -h, --help, -V/--version), the twenty arguments,
  // the reader's two (--color-scheme, --fit-small-screens), --inline-stylesheet-resources,
  // --quiet and --toc.
  EXPECT_EQ(table.size(), 28u);
  struct Case {
    std::string_view name;
    ValueKind kind;
    std::string_view value_name;
    bool ends_command;
  };
  const Case cases[] = {
      {"EBOOK_PATH", ValueKind::File, "EBOOK_PATH", false},
      {"output-path", ValueKind::File, "OUTPUT_PATH", false},
      {"ebook-convert", ValueKind::Command, "EBOOK_CONVERT", false},
      {"replace-monospace", ValueKind::Choice, "REPLACE_MONOSPACE", false},
      {"text-fragments-polyfill", ValueKind::Choice, "TEXT_FRAGMENTS_POLYFILL", false},
      {"color-scheme", ValueKind::Choice, "COLOR_SCHEME", false},
      {"fit-small-screens", ValueKind::None, "", false},
      {"base-font-size", ValueKind::Text, "BASE_FONT_SIZE", false},
      {"append-head", ValueKind::Text, "APPEND_HEAD", false},
      {"force", ValueKind::None, "", false},
      {"keep-temporary-htmlz", ValueKind::None, "", false},
      {"inline-stylesheet-resources", ValueKind::None, "", false},
      {"quiet", ValueKind::None, "", false},
      {"toc", ValueKind::None, "", false},
      {"h", ValueKind::None, "", true},
      {"help", ValueKind::None, "", true},
      {"version", ValueKind::None, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OptionEntry* option = find(table, c.name);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->kind, c.kind);
    EXPECT_EQ(option->value_name, c.value_name);
    EXPECT_EQ(option->ends_command, c.ends_command);
    EXPECT_EQ(option->positional, c.name == "EBOOK_PATH");
  }
}

TEST(OptionTable, NamesChoicesAndHelp) {
  const auto table = option_table();
  const OptionEntry* output = find(table, "o");
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->short_names, std::vector<std::string>{"o"});
  EXPECT_EQ(output->long_names, std::vector<std::string>{"output-path"});
  EXPECT_TRUE(output->help.starts_with("The path for the output .html file. If not specified"));
  const OptionEntry* mode = find(table, "replace-serif-and-sans-serif");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->choices, (std::vector<std::string>{"never", "if-one", "always"}));
  EXPECT_TRUE(mode->short_names.empty());
  const OptionEntry* polyfill = find(table, "text-fragments-polyfill");
  ASSERT_NE(polyfill, nullptr);
  EXPECT_EQ(polyfill->choices, (std::vector<std::string>{"none", "inline", "unpkg"}));
  const OptionEntry* scheme = find(table, "color-scheme");
  ASSERT_NE(scheme, nullptr);
  EXPECT_EQ(scheme->choices, (std::vector<std::string>{"light", "dark", "auto"}));
  for (const OptionEntry& option : table)
    EXPECT_TRUE(option.kind == ValueKind::Choice || option.choices.empty());
}

}  // namespace
}  // namespace tavrel
