/*
 * Checks which script sources the content security policy names for a given set of hashes,
 * addresses and kept book scripts. policy_with spells out the rest of the element, so a change to
 * another directive fails these cases too.
 */
#include "output/security_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::output {
namespace {

std::string policy_with(std::string_view script_sources) {
  return "<meta http-equiv=\"Content-Security-Policy\" content=\"\n"
         "    default-src 'none';\n"
         "    font-src 'self' data:;\n"
         "    img-src 'self' data:;\n"
         "    style-src 'unsafe-inline';\n"
         "    media-src 'self' data:;\n"
         "    script-src " +
         std::string(script_sources) +
         ";\n"
         "    object-src 'self' data:;\n"
         "\">";
}

TEST(SecurityPolicy, ScriptsRunOnlyByTheirHashesOrAddressUnlessTheBooksAreKept) {
  struct Case {
    std::string_view name;
    ScriptSources sources;
    std::string_view want;
  };
  // Hashes come before addresses, with one space between sources, and an empty set becomes 'none'.
  // With book_scripts set the hashes are left out, while addresses stay, since an address beside
  // 'unsafe-inline' does not disable it.
  const Case cases[] = {
      {"no script", {}, "'none'"},
      {"two by their hashes", {.hashes = {"'sha256-a'", "'sha256-b'"}}, "'sha256-a' 'sha256-b'"},
      {"a hash and an address",
       {.hashes = {"'sha256-a'"}, .addresses = {"https://cdn.example/x.js"}},
       "'sha256-a' https://cdn.example/x.js"},
      {"the book's kept: the hashes would turn 'unsafe-inline' off",
       {.hashes = {"'sha256-a'"}, .book_scripts = true},
       "'unsafe-inline' data:"},
      {"the book's kept, and an address",
       {.hashes = {"'sha256-a'"}, .addresses = {"https://cdn.example/x.js"}, .book_scripts = true},
       "'unsafe-inline' data: https://cdn.example/x.js"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(security_policy(c.sources), policy_with(c.want));
  }
}

}  // namespace
}  // namespace tavrel::output
