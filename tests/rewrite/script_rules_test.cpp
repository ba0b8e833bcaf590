/*
 * Checks which parts of a book's page count as scripts, what is left of the markup when they are
 * dropped, and how they are counted by kind. rewrite_body wraps a snippet in a minimal page, plans
 * it for the counts, rewrites it for the output and strips the wrapping again. expect_dropped and
 * expect_kept run tables of such snippets: the first expects one item of a given kind, the second
 * expects none and unchanged markup. The last test mixes all the kinds in one page and checks the
 * totals.
 */
#include "rewrite/script_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rewrite/index_rewrite.h"
#include "support/memory_archive.h"
#include "support/rewrite_in_memory.h"

namespace tavrel::rewrite {
namespace {

constexpr std::string_view kBodyStart = "<html><head></head><body>";
// The start as it comes out: the page has no cover, so the body start tag is followed by the
// anchor alone.
constexpr std::string_view kBodyStartOut =
    "<html><head></head><body><a id=\"tavrel-skip-cover\"></a>";

// What a case looks at: the rewritten snippet without its wrapping, and the counts as the first
// pass left them in the plan.
struct Rewritten {
  std::string output;
  output::BookScripts scripts;
};

// Both passes over a body of `body`, as the driver runs them.
Rewritten rewrite_body(std::string_view body, bool keep) {
  const std::string input = std::string(kBodyStart) + std::string(body) + "</body></html>";
  auto files = testing::memory_htmlz({{"a.png", "x"}});
  auto plan = plan_index_rewrite(input, files, {}, false, nullptr, keep);
  EXPECT_TRUE(plan) << plan.error().message();
  // The function returns a value, so a fatal assertion cannot be used in it. The failure is
  // recorded by the expectation above, and an empty result keeps the plan from being used.
  if (!plan) return {};
  // The plan above has already changed the state of the first archive, so the full rewrite gets a
  // new one.
  auto again = testing::memory_htmlz({{"a.png", "x"}});
  auto out = testing::rewrite_index_html(input, again, std::nullopt, std::nullopt, false, {},
                                         budget::MemberBudget::kDefaultBytes, keep);
  EXPECT_TRUE(out) << out.error().message();
  if (!out) return {};
  const std::string tail = "</body></html>";
  EXPECT_TRUE(out->starts_with(kBodyStartOut) && out->ends_with(tail)) << *out;
  // The start is 55 bytes and the tail 14. An output of 77 bytes thus leaves 77 - 55 - 14 = 8
  // bytes from offset 55, such as <p>x</p>.
  return {out->substr(kBodyStartOut.size(), out->size() - kBodyStartOut.size() - tail.size()),
          plan->scripts};
}

struct ScriptCase {
  // An empty want stands for a snippet that disappears completely. expect_kept does not read it,
  // as it compares with the body itself.
  std::string_view name, body, want = {};
};

// Every case holds one thing of its kind, which goes; with the book's
// scripts kept, the document stays as it is and the count is the same.
void expect_dropped(std::size_t output::BookScripts::*kind,
                    std::initializer_list<ScriptCase> cases) {
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Rewritten dropped = rewrite_body(c.body, false);
    EXPECT_EQ(dropped.output, c.want);
    // Starts with all counts at zero and sets the one under test through the member pointer. Since
    // the whole struct is compared, an item counted under a second kind as well fails the case.
    output::BookScripts want;
    want.*kind = 1;
    EXPECT_EQ(dropped.scripts, want);
    const Rewritten kept = rewrite_body(c.body, true);
    EXPECT_EQ(kept.output, c.body);
    want.kept = true;
    EXPECT_EQ(kept.scripts, want);
  }
}

// Runs with dropping switched on, so an unchanged snippet means that the rules passed it over and
// not that they were off.
void expect_kept(std::initializer_list<ScriptCase> cases) {
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Rewritten found = rewrite_body(c.body, false);
    EXPECT_EQ(found.output, c.body);
    EXPECT_EQ(found.scripts, output::BookScripts{});
  }
}

// A handler on a script element goes with the element and is not counted by itself. Inside svg a
// script may close itself, so the <g/> after it has to survive. The content of a template is
// searched like the rest of the page.
TEST(ScriptRules, ScriptElementsGoWithTheirText) {
  expect_dropped(
      &output::BookScripts::script_elements,
      {
          {"inline", "<p>a</p><script>alert('</p>')</script><p>b</p>", "<p>a</p><p>b</p>"},
          {"in capitals, a module", "<SCRIPT type=module>x()</SCRIPT>", ""},
          {"external, with a handler of its own", "<script src=x.js onload=y()></script>", ""},
          {"inside svg", "<svg><script>alert(1)</script><circle r=\"1\"/></svg>",
           "<svg><circle r=\"1\"/></svg>"},
          {"self-closing inside svg", "<svg><script href=\"data:,alert(1)\"/><g/></svg>",
           "<svg><g/></svg>"},
          {"inside a template", "<template><script>x()</script></template>",
           "<template></template>"},
      });
}

// The wants also fix the white space that stays behind: <p onclick="a()" class=c> becomes <p
// class=c>, but two handlers in a row leave "<p >". Duplicates count as one. For an svg animation
// it is attributeName that goes, written out or with &#111; for the letter o, and the element
// stays without a target.
TEST(ScriptRules, EventHandlersGoWhereverTheyStand) {
  expect_dropped(
      &output::BookScripts::event_handlers,
      {
          {"on a paragraph", "<p onclick=\"a()\" class=c>x</p>", "<p class=c>x</p>"},
          {"in another letter case", "<p OnMouseOver=a()>x</p>", "<p>x</p>"},
          {"on an image that fails", "<img src=missing.png onerror=alert(1)>",
           "<img src=missing.png >"},
          {"on svg", "<svg onload=alert(1)><g/></svg>", "<svg><g/></svg>"},
          {"duplicates, the first of which the browser reads", "<p onclick=a() onclick=b()>x</p>",
           "<p >x</p>"},
          {"an svg animation of one", "<svg><set attributeName=\"onclick\" to=\"a()\"/></svg>",
           "<svg><set to=\"a()\"/></svg>"},
          {"an svg animation of one, by reference",
           "<svg><set attributeName=\"&#111;nclick\" to=\"a()\"/></svg>",
           "<svg><set to=\"a()\"/></svg>"},
      });
  // Any other name that starts so may be a browser's next handler.
  expect_kept({{"no name after on", "<p on=x>x</p>"}});
}

// The value is judged as a browser would read it: references are decoded (106 and 6A are both j,
// 58 is the colon), leading spaces and control characters are skipped, and tabs and line feeds
// inside are ignored. A space inside is not ignored, so "java script:" is kept. With duplicates
// the first value decides: if it is a script URL both attributes go, and if it is harmless both
// stay. A list of animation values goes as a whole if one entry is a script URL.
TEST(ScriptRules, JavascriptUrlsGoInEveryFormTheBrowserReads) {
  expect_dropped(
      &output::BookScripts::script_urls,
      {
          {"a link", "<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
          {"letter case and spaces before", "<a href=\" \n JaVaScRiPt:alert(1)\">x</a>",
           "<a>x</a>"},
          {"a control character before", "<a href=\"\x01javascript:x\">x</a>", "<a>x</a>"},
          {"a decimal reference", "<a href=\"&#106;avascript:x\">x</a>", "<a>x</a>"},
          {"a hexadecimal reference", "<a href=\"&#x6A;avascript:x\">x</a>", "<a>x</a>"},
          {"leading zeros, no semicolon", "<a href=\"&#0000106avascript:x\">x</a>", "<a>x</a>"},
          {"a tab inside, by reference", "<a href=\"java&#x09;script:x\">x</a>", "<a>x</a>"},
          {"named tab and colon", "<a href=\"java&Tab;script&colon;x\">x</a>", "<a>x</a>"},
          {"a line feed inside", "<a href=\"jav&NewLine;ascript:x\">x</a>", "<a>x</a>"},
          {"a referred control character before", "<a href=\"&#1;javascript:x\">x</a>", "<a>x</a>"},
          {"the colon by number", "<a href=\"javascript&#58;x\">x</a>", "<a>x</a>"},
          {"unquoted", "<a href=javascript:x>x</a>", "<a>x</a>"},
          {"vbscript", "<a href=\"vbscript:msgbox(1)\">x</a>", "<a>x</a>"},
          {"a form's action", "<form action=\"javascript:x\"></form>", "<form></form>"},
          {"a button's", "<button formaction=\"javascript:x\">b</button>", "<button>b</button>"},
          {"a frame's", "<iframe src=\"javascript:x\"></iframe>", "<iframe></iframe>"},
          {"an object's", "<object data=\"javascript:x\"></object>", "<object></object>"},
          {"an svg link", "<svg><a xlink:href=\"javascript:x\"><text>t</text></a></svg>",
           "<svg><a><text>t</text></a></svg>"},
          {"a MathML link", "<math><mi href=\"javascript:x\">x</mi></math>",
           "<math><mi>x</mi></math>"},
          {"an svg animation's value",
           "<svg><set attributeName=\"href\" to=\"javascript:x\"/></svg>",
           "<svg><set attributeName=\"href\"/></svg>"},
          {"one of an svg animation's values",
           "<svg><animate attributeName=\"href\" values=\"#a;javascript:x\"/></svg>",
           "<svg><animate attributeName=\"href\"/></svg>"},
          {"one of its values after a referred semicolon",
           "<svg><animate values=\"#a&semi; javascript&colon;x\"/></svg>", "<svg><animate/></svg>"},
          {"duplicates, the first of which the browser reads",
           "<a href=\"javascript:x\" href=\"ok.html\">x</a>", "<a>x</a>"},
      });
  expect_kept({
      {"a file of that name", "<a href=\"javascript-guide.html\">x</a>"},
      {"a fragment", "<a href=\"#javascript:x\">x</a>"},
      {"a path", "<a href=\"https://example.org/javascript:x\">x</a>"},
      {"a space inside, which the URL keeps", "<a href=\"java script:x\">x</a>"},
      {"a named reference that is no letter", "<a href=\"java&shy;script:x\">x</a>"},
      {"not a URL", "<img alt=\"javascript: the good parts\" title=\"javascript:x\">"},
      {"a duplicate the browser ignores", "<a href=\"ok.html\" href=\"javascript:x\">x</a>"},
  });
}

TEST(ScriptRules, SrcdocRefreshAndEmbeddedDocumentsGo) {
  // The frame stays and loses only the attribute. A script inside the attribute's text is not
  // counted separately, and what stands between the frame's tags is text, so the onclick there is
  // kept.
  expect_dropped(&output::BookScripts::srcdoc_documents,
                 {
                     {"a frame's document", "<iframe srcdoc=\"<script>x()</script>\"></iframe>",
                      "<iframe></iframe>"},
                     // Joined to the name, the next attribute would make the frame an element
                     // whose content is markup: <p onclick> would be an element of the page.
                     {"with the next attribute right after it",
                      "<iframe srcdoc=\"<b>\"title=t><p onclick=x()></iframe>",
                      "<iframe title=t><p onclick=x()></iframe>"},
                 });
  // The value refresh is matched in any letter case and after decoding, &#114; being the letter r.
  // The element goes whole, except where it ends svg content: there a bare <meta> is left to do
  // the same.
  expect_dropped(
      &output::BookScripts::refreshes,
      {
          {"to elsewhere", "<meta http-equiv=\"refresh\" content=\"0;url=https://x/\"><p>t</p>",
           "<p>t</p>"},
          {"in capitals", "<META HTTP-EQUIV=REFRESH content=1>", ""},
          {"by reference", "<meta http-equiv=\"&#114;efresh\" content=1>", ""},
          // It ends the svg content, and the title after it is text: gone whole, it would leave
          // the title svg's, and its text a script element.
          {"ending svg content", "<svg><meta http-equiv=refresh><title><script>x()</script>",
           "<svg><meta><title><script>x()</script>"},
      });
  // What matters is a data URL of a type that opens as a document, such as HTML, SVG, XHTML or
  // XML, on an element that embeds it. Letter case, parameters and a leading space make no
  // difference. The element and its other attributes stay.
  expect_dropped(
      &output::BookScripts::embedded_documents,
      {
          {"html in a frame", "<iframe src=\"data:text/html,<script>x()</script>\"></iframe>",
           "<iframe></iframe>"},
          {"svg in an object",
           "<object data=\"data:image/svg+xml;base64,PHN2Zz4=\" type=\"image/svg+xml\"></object>",
           "<object type=\"image/svg+xml\"></object>"},
          {"xhtml in an embed, in capitals", "<embed src=\"DATA:Application/XHTML+XML,x\">",
           "<embed>"},
          {"xml in a frame, after a space",
           "<iframe src=\" data:text/xml;charset=utf-8,x\"></iframe>", "<iframe></iframe>"},
      });
  expect_kept({
      {"another meta element", "<meta http-equiv=\"default-style\" content=\"x\">"},
      {"a picture in an object", "<object data=\"data:image/png;base64,AAAA\"></object>"},
      {"a document link", "<a href=\"data:text/html,x\">x</a>"},
  });
}

// The two scripts are a() and f(), and the three handlers are b(), c() and e(), the last on the
// svg element. With one item of each of the other four kinds that makes 2 + 3 + 4 = 9. The counts
// come from the plan, so they are known before any output is written.
TEST(ScriptRules, EachIsCountedAndTheHeaderKnowsThemFromTheFirstPass) {
  const std::string body =
      "<script>a()</script><p onclick=b() onmouseover=c()><a href=javascript:d()>x</a></p>"
      "<iframe srcdoc=\"<b>\"></iframe><meta http-equiv=refresh content=0>"
      "<svg onload=e()><script>f()</script></svg><iframe src=\"data:text/html,g\"></iframe>";
  const Rewritten found = rewrite_body(body, false);
  EXPECT_EQ(found.output, "<p ><a>x</a></p><iframe></iframe><svg></svg><iframe></iframe>");
  EXPECT_EQ(found.scripts, (output::BookScripts{.script_elements = 2,
                                                .event_handlers = 3,
                                                .script_urls = 1,
                                                .srcdoc_documents = 1,
                                                .refreshes = 1,
                                                .embedded_documents = 1}));
  EXPECT_EQ(found.scripts.total(), 9u);
}

}  // namespace
}  // namespace tavrel::rewrite
