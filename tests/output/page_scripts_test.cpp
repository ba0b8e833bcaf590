/*
 * Checks how inline scripts are hashed, wrapped in an element and found in a piece of HTML. The
 * expected digests are literals, so the hash code is not compared with itself.
 */
#include "output/page_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel::output {
namespace {

TEST(PageScripts, AScriptIsAllowedByTheHashOfItsTextAlone) {
  // The digests as sha256sum and base64 give them.
  EXPECT_EQ(hash_source("a()"), "'sha256-qVpDBgj7bpq5hMAcGp3AOc79J3Y1Z4HvySTwKrWDoy4='");
  EXPECT_EQ(hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(integrity_of("alert('x')\n"), "sha256-tDaHc6Qy9ZvYvMkasxzMf1elO/9NobfPlV0BBz7J1X8=");
  // The text brings its own line feeds: the element puts none between the tags and the text, where
  // they would change the hash.
  EXPECT_EQ(script_element({.text = "\na()\n"}), "\n<script type=\"module\">\na()\n</script>\n");
}

TEST(PageScripts, TheInlineScriptsOfTheExtraHeadAreReadAsTheBrowserReadsThem) {
  struct Case {
    std::string_view name, html;
    std::vector<std::string> want;
  };
  // An external script gives no entry, but an empty inline one gives an empty string, so {} and
  // {""} are different results. Both \r\n and a lone \r become one \n.
  const Case cases[] = {
      {"none", "<meta name=x><style>p{}</style>", {}},
      {"one", "<script>a()</script>", {"a()"}},
      {"two, the external one left out",
       "<script type=module>a()</script><script src=x.js></script><SCRIPT>b()</SCRIPT>",
       {"a()", "b()"}},
      {"markup in the script's text",
       "<script>if (a < b) x('</p><!-- -->')</script>",
       {"if (a < b) x('</p><!-- -->')"}},
      {"line breaks as line feeds", "<script>a()\r\nb()\rc()</script>", {"a()\nb()\nc()"}},
      {"not closed", "<script>a()", {"a()"}},
      {"text that only looks like one", "<title><script>a()</script></title>", {}},
      {"an empty one", "<script></script>", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inline_scripts_of(c.html), c.want);
  }
}

}  // namespace
}  // namespace tavrel::output
