/*
 * Checks how a script's text is hashed, cut out of its element and admitted by the policy. The
 * hash covers the exact bytes between the tags, so the line feeds around b() count.
 */
#include "output/script_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::output {
namespace {

TEST(ScriptHashSource, IsTheHashThatBrowsersCompute) {
  // The example of the CSP Level 3 specification.
  EXPECT_EQ(script_hash_source("alert('Hello, world.');"),
            "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
  EXPECT_EQ(script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(ScriptTextOf, IsWhatLiesBetweenTheTags) {
  struct Case {
    std::string_view name, element, want;
  };
  // A missing element or end tag gives the same empty text as an empty script.
  const Case cases[] = {
      {"plain", "<script>a()</script>\n", "a()"},
      {"with attributes and line feeds", "\n<script type=\"module\">\nb()\n</script>\n", "\nb()\n"},
      {"empty", "<script></script>", ""},
      {"no element", "", ""},
      {"no end tag", "<script>x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(script_text_of(c.element), c.want);
  }
}

TEST(SecurityPolicyAdmitting, NamesEachScriptByItsHashAndNothingElse) {
  const std::string fixed(kSecurityPolicy);
  const std::string_view line = "    script-src 'unsafe-inline' data:;\n";
  // Swaps the script-src line of the fixed policy. That line must occur there as written, or find
  // gives npos and replace throws.
  const auto with = [&](std::string_view sources) {
    std::string out = fixed;
    out.replace(out.find(line), line.size(), "    script-src " + std::string(sources) + ";\n");
    return out;
  };
  // The empty element adds no source, not even the hash of an empty text.
  const std::string_view two[] = {"\n<script type=\"module\">\nb()\n</script>\n", "",
                                  "<script>a()</script>\n"};
  EXPECT_EQ(security_policy_admitting(two),
            with(script_hash_source("\nb()\n") + " " + script_hash_source("a()")));
  EXPECT_EQ(security_policy_admitting({}), with("'none'"));
}

}  // namespace
}  // namespace tavrel::output
