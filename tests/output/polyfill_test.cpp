/*
 * Checks the script element that a polyfill mode yields: none, a small loader with an integrity
 * hash, or the whole package embedded. element_of turns a mode into the element's text, the tests
 * cut kStart and kEnd off it, and lines_of splits the rest for comparison. The embedded package is
 * also checked by itself, because the inline script keeps its line count only while the package is
 * a single line.
 */
#include "output/polyfill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "output/polyfill_package.h"

namespace tavrel::output {
namespace {

// The tests cut these off by their sizes, so both must match the element's ends to the byte.
constexpr std::string_view kStart = "\n<script type=\"module\">\n";
constexpr std::string_view kEnd = "\n</script>\n";

// Cuts the text at its line feeds and drops them: "a\n\nb\n" gives "a", "" and "b". An empty text
// gives no lines.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    EXPECT_NE(end, std::string_view::npos) << "last line without a line feed";
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(text.size(), end + 1));
  }
  return lines;
}

// A mode without a script gives an empty string, on which the check for kStart fails.
std::string element_of(TextFragmentsPolyfill mode) {
  const auto script = polyfill_script(mode);
  return script ? script_element(*script) : std::string();
}

TEST(PolyfillScript, NoneIsNoScript) { EXPECT_FALSE(polyfill_script(TextFragmentsPolyfill::None)); }

TEST(PolyfillScript, UnpkgIsALoaderOfThePinnedFileWithItsHash) {
  // The hash of dist/text-fragments.js of the package at 5.4.0, as sha256sum and base64
  // give it: the CDN may serve only that file.
  EXPECT_EQ(polyfill_address(),
            "https://unpkg.com/text-fragments-polyfill@5.4.0/dist/text-fragments.js");
  // A browser checks the integrity of a file from another origin only if it is fetched with CORS,
  // so the loader has to set crossOrigin as well.
  EXPECT_EQ(element_of(TextFragmentsPolyfill::Unpkg),
            "\n"
            "<script type=\"module\">\n"
            "if (!('fragmentDirective' in Location.prototype) && !('fragmentDirective' in "
            "document)) {\n"
            "    const script = document.createElement('script');\n"
            "    script.type = 'module';\n"
            "    script.src = "
            "'https://unpkg.com/text-fragments-polyfill@5.4.0/dist/text-fragments.js';\n"
            "    script.integrity = 'sha256-EcvC8rHRmVmInElT/vW+2B+pqohMkxnWyuc3/jqq0qk=';\n"
            "    script.crossOrigin = 'anonymous';\n"
            "    document.head.append(script);\n"
            "}\n"
            "</script>\n");
}

TEST(PolyfillScript, InlineEmbedsThePackageInThirtyTwoLines) {
  const std::string script = element_of(TextFragmentsPolyfill::Inline);
  // Both ends are asserted, so the test stops here instead of cutting wrong bytes off below.
  ASSERT_TRUE(script.starts_with(kStart));
  ASSERT_TRUE(script.ends_with(kEnd));
  const std::string_view body =
      std::string_view(script).substr(kStart.size(), script.size() - kStart.size() - kEnd.size());
  ASSERT_TRUE(body.ends_with('\n'));
  const std::vector<std::string> lines = lines_of(body);
  ASSERT_EQ(lines.size(), 32u);

  EXPECT_EQ(lines[0], "// Only load the polyfill in browsers that need it.");
  EXPECT_EQ(lines[1], kPolyfillGuardLine);
  EXPECT_EQ(lines[2], "");
  for (std::size_t i = 3; i < 10; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_TRUE(lines[i].starts_with("//"));
  }
  EXPECT_NE(lines[3].find("https://github.com/GoogleChromeLabs/text-fragments-polyfill"),
            std::string::npos);
  EXPECT_EQ(lines[4], "//");
  EXPECT_EQ(lines[5],
            "// This polyfill is used to navigate to #:~:text= fragments in browsers that do not "
            "yet natively support them:");
  EXPECT_EQ(lines[6], "// https://caniuse.com/url-scroll-to-text-fragment");
  EXPECT_EQ(lines[7], "//");
  EXPECT_NE(lines[8].find("dist/text-fragments.js at version 5.4.0"), std::string::npos);
  EXPECT_NE(lines[9].find("src/text-fragments.js"), std::string::npos);
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[11], "/**");
  EXPECT_EQ(lines[12], " * Copyright 2020 Google LLC");
  EXPECT_EQ(lines[14], " * Licensed under the Apache License, Version 2.0 (the \"License\");");
  EXPECT_EQ(lines[25], " */");
  EXPECT_EQ(lines[26], "");
  EXPECT_EQ(lines[27], polyfill_package::kDistScript);
  EXPECT_EQ(lines[28], "");
  EXPECT_EQ(lines[29], "// end of dist/text-fragments.js");
  EXPECT_EQ(lines[30], "");
  EXPECT_EQ(lines[31], "}");
}

TEST(PolyfillScript, EmbeddedPackageIsThePinnedBuild) {
  // The comment names the version that is embedded; package-lock.json pins it.
  EXPECT_EQ(polyfill_package::kVersion, "5.4.0");
  const std::string_view dist = polyfill_package::kDistScript;
  EXPECT_GT(dist.size(), 1000u);
  // A line feed in here would shift the lines that follow the package in the inline script.
  EXPECT_EQ(dist.find('\n'), std::string_view::npos);
  EXPECT_EQ(dist.find("sourceMappingURL"), std::string_view::npos);
  EXPECT_TRUE(dist.ends_with(';'));
  EXPECT_TRUE(polyfill_package::kDistFile.starts_with(dist));
  EXPECT_EQ(polyfill_package::kDistFile.size(), 9839u);
}

TEST(PolyfillScript, ScriptTextCannotEndTheElementOrOpenAComment) {
  for (const TextFragmentsPolyfill mode :
       {TextFragmentsPolyfill::Inline, TextFragmentsPolyfill::Unpkg}) {
    std::string script = element_of(mode);
    // HTML matches tag names in any case, so </SCRIPT would end the element too.
    std::transform(script.begin(), script.end(), script.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string_view inner =
        std::string_view(script).substr(kStart.size(), script.size() - kStart.size() - kEnd.size());
    EXPECT_EQ(inner.find("</script"), std::string_view::npos);
    // After <!-- a later <script makes the HTML parser pass over the next </script>, so the
    // element would not end where it should.
    EXPECT_EQ(inner.find("<!--"), std::string_view::npos);
  }
}

}  // namespace
}  // namespace tavrel::output
