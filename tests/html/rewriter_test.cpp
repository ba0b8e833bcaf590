/*
 * Runs small HTML inputs through rewrite with rules that pair a selector with a handler, and
 * compares the bytes that come out. The handlers edit the element they are given, and what they
 * leave alone must come through byte for byte. Other tests pin where an element ends in SVG and
 * MathML, when the rewriter refuses markup it cannot follow, and what handlers can read. Most go
 * through run, which folds output and error into one string; tests that need the partial output or
 * another sink call rewrite directly.
 */
#include "html/rewriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tavrel::html {
namespace {

using namespace std::literals;

struct Result {
  bool ok;
  std::string text;  // the output, or the error chain joined by " <- "
};

// On failure the text already written to out is dropped and only the error chain is returned,
// outermost message first, as in "no mimetype for extension webp <- cause". A test that checks
// partial output has to call rewrite itself.
Result run(std::string_view input, const std::vector<Rule>& rules) {
  std::string out;
  Status status = rewrite(input, rules, out);
  if (status) return {true, out};
  std::string chain;
  for (const std::string& m : status.error().chain()) chain += (chain.empty() ? "" : " <- ") + m;
  return {false, chain};
}

// A rule that marks every element it sees with x="1".
Rule mark(std::string selector) {
  // The attribute is added after those written in the tag, so "<img>" becomes "<img x="1">". An
  // img that is only text inside a script or textarea stays bare, which lets tests tell tags from
  // text.
  return {std::move(selector), [](Element& e) { e.set_attribute("x", "1"); }};
}

// InvalidSelectorIsAnError reuses this type with the selector in input and the error text in want.
struct Case {
  std::string_view name;
  std::string_view input;
  std::string_view want;
};

// Uses EXPECT and not ASSERT, so one failing case does not hide the ones after it. When a rewrite
// fails, r.text holds the error chain and is printed.
void expect_output(const std::vector<Rule>& rules, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = run(c.input, rules);
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, c.want);
  }
}

// The new value is written in double quotes whatever quoting stood there, with its own quotes as
// &quot;, while the name keeps its spelling. With duplicates the first is changed, since that is
// the one an HTML parser uses. In "<img alt=>" the empty value has to be spelled out as alt="", or
// the added src would be read as the value of alt.
TEST(Rewriter, SetAttributeRewritesOnlyThatValue) {
  std::vector<Rule> rules = {{"img", [](Element& e) { e.set_attribute("src", "new \"v\""); }}};
  expect_output(
      rules,
      {
          {"double-quoted", "<img alt=a src=\"old\"  id='i'>",
           "<img alt=a src=\"new &quot;v&quot;\"  id='i'>"},
          {"single-quoted", "<img SRC='old'/>", "<img SRC=\"new &quot;v&quot;\"/>"},
          {"unquoted", "<img src=old>", "<img src=\"new &quot;v&quot;\">"},
          {"without value", "<img src alt>", "<img src=\"new &quot;v&quot;\" alt>"},
          {"equals without value", "<img src=>", "<img src=\"new &quot;v&quot;\">"},
          {"first of duplicates", "<img src=a src=b>", "<img src=\"new &quot;v&quot;\" src=b>"},
          {"absent", "<img alt=a>", "<img alt=a src=\"new &quot;v&quot;\">"},
          {"absent, self-closing", "<img alt=a />", "<img alt=a  src=\"new &quot;v&quot;\"/>"},
          {"absent after a missing value", "<img alt=>",
           "<img alt=\"\" src=\"new &quot;v&quot;\">"},
          {"absent, no attributes", "<IMG>", "<IMG src=\"new &quot;v&quot;\">"},
      });
}

TEST(Rewriter, AStreamedValueIsWrittenInPlaceWhenTheTagIs) {
  // Written into the output where the value stands, in pieces and through
  // space() as a data: URI is; an absent attribute is added at the end.
  std::vector<Rule> rules = {{"img", [](Element& e) -> Status {
                                e.set_attribute_streamed("src", [](ByteSink& out) -> Status {
                                  out.write("data:");
                                  // Asks for room for eight characters but commits three, so only
                                  // "abc" reaches the output. What is committed counts, not what
                                  // was copied into the space.
                                  char* room = out.space(8);
                                  std::copy_n("abcdefgh", 8, room);
                                  out.commit(3);
                                  return {};
                                });
                                e.set_attribute_streamed("data-n", [](ByteSink& out) -> Status {
                                  out.write("1");
                                  return {};
                                });
                                return {};
                              }}};
  // src keeps its place between alt and id, while data-n, absent from the tag, goes after the last
  // attribute, or before the slash of a self-closing tag.
  expect_output(rules,
                {
                    {"replaced and added", "<p>x<img alt=a src='old' id=i>y",
                     "<p>x<img alt=a src=\"data:abc\" id=i data-n=\"1\">y"},
                    {"self-closing", "<IMG SRC=\"old\"/>", "<IMG SRC=\"data:abc\" data-n=\"1\"/>"},
                });
}

TEST(Rewriter, StreamedAndPlainPrependsKeepTheirOrder) {
  // The later one nearer the tag, whichever kind; none inside a removed
  // element.
  std::vector<Rule> rules = {{"div",
                              [](Element& e) -> Status {
                                e.prepend("1");
                                e.prepend_streamed([](ByteSink& out) -> Status {
                                  out.write("2");
                                  return {};
                                });
                                e.prepend("3");
                                return {};
                              }},
                             {"s", [](Element& e) { e.remove(); }}};
  // Each prepend lands directly behind the start tag and pushes the earlier ones back: 1, then 21,
  // then 321. The div inside the removed s disappears with its prepended text.
  expect_output(rules, {{"mixed", "<div>x</div>", "<div>321x</div>"},
                        {"inside a removed element", "<s><div>x</div></s>y", "y"}});
}

TEST(Rewriter, AStreamedWriterThatFailsEndsTheRewriteWithItsError) {
  // What was written before the failure stays written; nothing follows it.
  const auto failing = [](ByteSink& out) -> Status {
    out.write("part");
    return fail("CRC-32 mismatch");
  };
  struct FailureCase {
    std::string_view name;
    std::function<void(Element&)> edit;
    std::string_view want_written;
  };
  // The writer's output goes straight into place, so the attribute case breaks off inside the open
  // quote, at id="part. Neither the closing quote nor the content "b" follows.
  const FailureCase cases[] = {
      {"prepended", [&](Element& e) { e.prepend_streamed(failing); }, "a<div>part"},
      {"attribute value", [&](Element& e) { e.set_attribute_streamed("id", failing); },
       "a<div id=\"part"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts handler calls. The input holds two div elements, so a count of one shows that the
    // rewrite stopped before it reached the second.
    int calls = 0;
    std::vector<Rule> rules = {{"div", [&](Element& e) {
                                  ++calls;
                                  c.edit(e);
                                }}};
    std::string out;
    const Status status = rewrite("a<div>b</div><div>c</div>", rules, out);
    ASSERT_FALSE(status);
    // The chain holds just the writer's own message: rewrite passes the error on without wrapping
    // it.
    EXPECT_EQ(status.error().chain(), std::vector<std::string>{"CRC-32 mismatch"});
    EXPECT_EQ(out, c.want_written);
    EXPECT_EQ(calls, 1);
  }
}

// Taking out an attribute must not join its neighbours. Without a space kept, <iframe
// onclick="x"title=t> would turn into a tag named iframetitle, title=x would swallow the href
// after it, and in <svg x=t onclick="y"/> the slash would become part of the unquoted value.
// Duplicates all go, because a second onclick would take effect once the first was gone.
TEST(Rewriter, RemoveAttributeTakesEveryOneOfThatNameAndTheSpaceBefore) {
  // The selector "*" matches whatever the tag name is, so one rule serves the a, img, iframe, svg
  // and br cases.
  std::vector<Rule> rules = {{"*", [](Element& e) -> Status {
                                e.remove_attribute("onclick");
                                return {};
                              }}};
  expect_output(
      rules,
      {
          {"between others", "<a href=x onclick=\"go()\" id=i>", "<a href=x id=i>"},
          {"first", "<a onclick='go()' href=x>", "<a href=x>"},
          {"last", "<a href=x ONCLICK=go()>", "<a href=x >"},
          {"duplicates, which would take its place", "<a onclick=a onclick=b title=t>",
           "<a title=t>"},
          {"without value", "<a onclick href=x>", "<a href=x>"},
          {"equals without value", "<a onclick= >", "<a>"},
          {"after a slash", "<img/onclick=x>", "<img>"},
          {"no space before", "<a title=\"t\"onclick=\"x\">", "<a title=\"t\">"},
          {"no space after: the next name stays apart from the tag name",
           "<iframe onclick=\"x\"title=t>", "<iframe title=t>"},
          {"no space after: the next name stays apart from an unquoted value before",
           "<a title=x onclick=\"y\"href=z>", "<a title=x href=z>"},
          {"two of them with no space between", "<a onclick=\"x\"onclick=\"y\"id=i>", "<a  id=i>"},
          {"after an unquoted value, before a self-closing slash, which must not join it",
           "<svg x=t onclick=\"y\"/>", "<svg x=t />"},
          {"after an unquoted value, the space after it stays", "<a id=i onclick=x title=t>",
           "<a id=i title=t>"},
          {"self-closing", "<br onclick=x />", "<br />"},
          {"none there", "<a href=x>", "<a href=x>"},
      });
}

TEST(Rewriter, RemovedAndReplacedAttributesMixAndTheListStaysAsWritten) {
  std::vector<std::string> seen;
  // The edits overlap on purpose. onclick is replaced and then removed, and both spellings vanish
  // from the output; data-x is added and then removed, and leaves no trace. Only the new href
  // remains.
  std::vector<Rule> rules = {{"a", [&](Element& e) -> Status {
                                e.set_attribute("href", "new");
                                e.set_attribute("onclick", "replaced");
                                e.set_attribute("data-x", "added");
                                e.remove_attribute("onclick");
                                e.remove_attribute("data-x");
                                e.remove_attribute("title");
                                // Counting through the attributes shows the tag as it was written:
                                // href still reads "old" after being set, and the removed title
                                // and both onclick attributes are listed. get_attribute shows the
                                // edits instead, so onclick is gone there.
                                for (std::size_t i = 0; i < e.attribute_count(); ++i) {
                                  seen.push_back(std::string(e.attribute_name(i)) + "=" +
                                                 std::string(e.attribute_value(i)));
                                }
                                seen.push_back(e.get_attribute("onclick") ? "still" : "gone");
                                return {};
                              }}};
  Result r = run("<a title=t onclick='x' href=\"old\" ONCLICK=y>", rules);
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "<a href=\"new\">");
  EXPECT_EQ(seen,
            (std::vector<std::string>{"title=t", "onclick=x", "href=old", "ONCLICK=y", "gone"}));
}

TEST(Rewriter, GetAttributeReadsTheValueAsWritten) {
  std::vector<std::string> seen;
  std::vector<Rule> rules = {{"a", [&](Element& e) {
                                // Covers four answers: the first of two href attributes with its
                                // reference left undecoded, a name asked for in another case, an
                                // attribute without a value, which reads as empty, and a missing
                                // one, which yields no value and is recorded as "-".
                                for (std::string_view n : {"href", "TITLE", "data", "none"}) {
                                  auto v = e.get_attribute(n);
                                  seen.push_back(v ? std::string(*v) : "-");
                                }
                                e.set_attribute("href", "b");
                                // Reading after the edit returns the new value, so a later handler
                                // on the same element builds on earlier changes.
                                seen.push_back(std::string(*e.get_attribute("href")));
                              }}};
  Result r = run("<a HREF='x&amp;y' title=t data href=z>", rules);
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(seen, (std::vector<std::string>{"x&amp;y", "t", "", "-", "b"}));
  EXPECT_EQ(r.text, "<a HREF=\"b\" title=t data href=z>");
}

TEST(Rewriter, BeforeAfterPrependAndRemove) {
  auto rule = [](std::string selector, std::function<void(Element&)> f) {
    return Rule{std::move(selector), [f](Element& e) { f(e); }};
  };
  struct OpCase {
    std::string_view name;
    Rule rule;
    std::string_view input;
    std::string_view want;
  };
  // Whichever of before, after and prepend is used, text from a later call ends up nearer the tag:
  // before gives "[(" ahead of it, after gives ")]" behind the end tag. The text goes in as
  // markup, unescaped. Removal must not change how the rest is parsed. Dropping the meta in
  // "a<<meta http-equiv=x>script>b" would leave a script tag, so an empty comment is put between.
  // A meta or div that ends svg or math content leaves a bare tag behind, since without it the
  // following title would be parsed as an svg element and the script inside it as a tag.
  const OpCase cases[] = {
      {"before",
       rule("b",
            [](Element& e) {
              e.before("[");
              e.before("(");
            }),
       "a<b>x</b>", "a[(<b>x</b>"},
      {"after an element with content follows its end tag",
       rule("div",
            [](Element& e) {
              e.after("]");
              e.after(")");
            }),
       "<div><div>x</div></div>y", "<div><div>x</div>)]</div>)]y"},
      {"after a void element follows its start tag", rule("img", [](Element& e) { e.after("!"); }),
       "<img src=a>b", "<img src=a>!b"},
      {"after an element cut off by the end of input",
       rule("body", [](Element& e) { e.after("!"); }), "<body>x", "<body>x!"},
      {"prepend puts the later text first",
       rule("body",
            [](Element& e) {
              e.prepend("1");
              e.prepend("2");
            }),
       "<body class=a>x", "<body class=a>21x"},
      {"remove drops content and end tag", rule("span", [](Element& e) { e.remove(); }),
       "a<span>b<span>c</span>d</span>e", "ae"},
      {"remove a void element", rule("link", [](Element& e) { e.remove(); }),
       "<head>\n<link rel=x>\n</head>", "<head>\n\n</head>"},
      {"remove keeps before and after",
       rule("i",
            [](Element& e) {
              e.remove();
              e.before("<");
              e.after(">");
            }),
       "a<i>b</i>c", "a<>c"},
      {"remove a raw-text element", rule("script", [](Element& e) { e.remove(); }),
       "a<script>if (a</b) x()</script>b", "ab"},
      {"remove after a \"<\" of the text, which must not meet what follows",
       rule("meta", [](Element& e) { e.remove(); }), "a<<meta http-equiv=x>script>b",
       "a<<!---->script>b"},
      {"remove an element that ends svg content: an empty one ends it",
       rule("meta", [](Element& e) { e.remove(); }),
       "<svg><meta http-equiv=x><title><script>x()</script></title>",
       "<svg><meta><title><script>x()</script></title>"},
      {"remove an element with content that ends math content",
       rule("div", [](Element& e) { e.remove(); }), "<math><div class=c><b>x</b></div><mi>y</mi>",
       "<math><div></div><mi>y</mi>"},
      {"remove an element with content after a \"<\"", rule("span", [](Element& e) { e.remove(); }),
       "<<span>x</span>img onerror=y>", "<<!---->img onerror=y>"},
      {"after a textarea follows its end tag", rule("textarea", [](Element& e) { e.after("!"); }),
       "<textarea><img></textarea>x", "<textarea><img></textarea>!x"},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = run(c.input, {c.rule});
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, c.want);
  }
}

// An element in SVG or MathML ends where the tree builder ends it: at its
// own end tag, with its parent, or at a start tag that leaves foreign content.
TEST(Rewriter, ForeignElementEndsWhereTheTreeBuilderEndsIt) {
  // In HTML a link is a void element, but inside svg or math a link tag without a slash opens an
  // element with content. Removing it therefore has to drop all up to where that element ends:
  // "<svg><link>x</link>y</svg>" becomes "<svg>y</svg>".
  const Rule remove_link = {R"(link[href="style.css"][rel="stylesheet"][type="text/css"])",
                            [](Element& e) { e.remove(); }};
  const Rule after_g = {"g", [](Element& e) { e.after("!"); }};
  // Used for a div that holds an svg. The </div> inside foreignObject must not end it, so removal
  // runs on to the </div> after "b" and only "c" is left.
  const Rule remove_div = {"div", [](Element& e) { e.remove(); }};
  const std::string_view link = R"(<link href="style.css" rel="stylesheet" type="text/css">)";
  // In foreign content the slash does close the element, so the "x" after it survives the removal.
  const std::string_view self_closing_link =
      R"(<link href="style.css" rel="stylesheet" type="text/css"/>)";
  // Holds its texts as std::string because many are put together at run time; a string_view would
  // be left pointing at destroyed temporaries.
  struct OpCase {
    std::string name;
    std::vector<Rule> rules;
    std::string input;
    std::string want;
  };
  auto with_link = [&](std::string_view before, std::string_view after) {
    return std::string(before) + std::string(link) + std::string(after);
  };
  // The link may be ended by its own end tag, by a parent's, or by a p or sized font that leaves
  // svg. In that last group the text before the tag goes, but the tag stays and rules still see
  // it: "<svg>", the link, "x<p>y" gives "<svg><p x="1">y". Inside foreignObject the link is HTML
  // and void again, so the "a" behind it is kept. For after, "<g><g>a</g></svg>" shows "!!"
  // because the inner g ends at </g> and the outer one directly behind it, at </svg>.
  const OpCase cases[] = {
      {"with the svg element",
       {remove_link, mark("img")},
       with_link("<p>keep 1</p><svg>", "</svg><p>keep 2</p><img src=\"images/a.png\">"),
       "<p>keep 1</p><svg></svg><p>keep 2</p><img src=\"images/a.png\" x=\"1\">"},
      {"with its content", {remove_link}, with_link("<svg>", "<g>x</g></svg>y"), "<svg></svg>y"},
      {"with its parent",
       {remove_link},
       with_link("<svg><g>", "a</g>b</svg>c"),
       "<svg><g></g>b</svg>c"},
      {"at its own end tag", {remove_link}, with_link("<svg>", "x</link>y</svg>"), "<svg>y</svg>"},
      {"inside math", {remove_link}, with_link("<math>", "a</math>b"), "<math></math>b"},
      {"at a start tag that leaves svg",
       {remove_link, mark("p")},
       with_link("<svg>", "x<p>y"),
       "<svg><p x=\"1\">y"},
      {"at a font start tag with a size",
       {remove_link},
       with_link("<svg>", "x<font size=2>y"),
       "<svg><font size=2>y"},
      {"at an end tag that leaves svg", {remove_link}, with_link("<svg>", "x</p>y"), "<svg></p>y"},
      {"self-closing, alone",
       {remove_link},
       "<svg>" + std::string(self_closing_link) + "x</svg>y",
       "<svg>x</svg>y"},
      {"as an HTML element in foreignObject",
       {remove_link},
       with_link("<svg><foreignObject>", "a</foreignObject></svg>"),
       "<svg><foreignObject>a</foreignObject></svg>"},
      {"after text goes where the parent ends", {after_g}, "<svg><g>a</svg>b", "<svg><g>a!</svg>b"},
      {"after text of nested elements",
       {after_g},
       "<svg><g><g>a</g></svg>",
       "<svg><g><g>a</g>!!</svg>"},
      // In HTML content an end tag inside foreignObject closes nothing outside.
      {"an HTML element outside is not closed from inside",
       {remove_div},
       "<div>a<svg><foreignObject><span></div></span></foreignObject></svg>b</div>c",
       "c"},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = run(c.input, c.rules);
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, c.want);
  }
}

TEST(Rewriter, CanHaveContentIsFalseForVoidAndSelfClosingForeignElements) {
  std::string seen;
  std::vector<Rule> rules;
  // One rule per tag name, all adding to the same string, so seen follows the order of the
  // document and not that of the rules.
  for (std::string_view tag : {"img", "div", "br", "image", "circle", "g", "svg"}) {
    rules.push_back({std::string(tag), [&seen](Element& e) {
                       seen += std::string(e.tag_name()) + (e.can_have_content() ? "+ " : "- ");
                     }});
  }
  // A slash means nothing on an HTML div, which can still have content, but it closes circle,
  // image and svg. Outside svg, an image tag is treated by HTML parsers as img and is void. The g
  // has a separate end tag and so can have content even though it is empty here.
  Result r = run("<img><div/><br><image><svg><circle/><g></g><image/></svg><svg/>", rules);
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(seen, "img- div+ br- image- svg+ circle- g+ image- svg- ");
}

TEST(Rewriter, RulesRunInRegistrationOrderOnTheSameElement) {
  // The second handler dereferences a without checking it. That holds only because the first rule
  // has already run on the same p and set it; in the other order the optional would be empty.
  std::vector<Rule> rules = {
      {"p", [](Element& e) { e.set_attribute("a", "1"); }},
      // Selectors see the tag as written; handlers see the edits before them.
      {"p", [](Element& e) { e.set_attribute("b", std::string(*e.get_attribute("a")) + "2"); }},
  };
  Result r = run("<p>x", rules);
  EXPECT_EQ(r.text, "<p a=\"1\" b=\"12\">x");
}

TEST(Rewriter, SelectorsMatchNamesWithoutCaseAndValuesExactly) {
  std::vector<Rule> rules = {mark("link[href=\"style.css\"][rel='stylesheet'][type=text/css]")};
  // Replaces the selector passed to mark and keeps its handler. The names are now in upper case
  // and the conditions in another order than in the first tag, which must still match. All three
  // have to hold: a tag without type, or with STYLE.css for style.css, passes unchanged.
  rules[0].selector = "LINK[HREF=\"style.css\"][rel='stylesheet'][Type=\"text/css\"]";
  expect_output(
      rules,
      {
          {"any order, extra attributes", "<link Type=text/css id=s rel=stylesheet href=style.css>",
           "<link Type=text/css id=s rel=stylesheet href=style.css x=\"1\">"},
          {"value case differs", "<link href=STYLE.css rel=stylesheet type=text/css>",
           "<link href=STYLE.css rel=stylesheet type=text/css>"},
          {"attribute missing", "<link href=style.css rel=stylesheet>",
           "<link href=style.css rel=stylesheet>"},
      });
}

TEST(Rewriter, InvalidSelectorIsAnError) {
  // The offset is where parsing stopped. "img[src" and the unterminated string both fail at offset
  // 7, their length: in the latter the "]" is inside the open quote and belongs to the string. "a
  // > b" fails at the ">", offset 2. An empty selector is an error and does not stand for any
  // element.
  const Case cases[] = {
      {"empty", "", "invalid selector \"\": expected a tag name at offset 0"},
      {"unterminated attribute", "img[src",
       "invalid selector \"img[src\": expected ']' at offset 7"},
      {"combinator", "a > b", "invalid selector \"a > b\": unsupported syntax at offset 2"},
      {"unterminated string", "a[b=\"c]",
       "invalid selector \"a[b=\"c]\": unterminated string at offset 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = run("<a>", {mark(std::string(c.input))});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, c.want);
  }
}

TEST(Rewriter, AHandlerReturnsAStatusOrNothing) {
  std::vector<Rule> rules = {
      {"img", [](Element& e) { e.set_attribute("a", "1"); }},
      {"img",
       [](Element& e) -> Status {
         // A missing attribute also compares unequal to "1", so this catches a first handler that
         // was skipped as well as one that set something else.
         if (e.get_attribute("a") != "1") return fail("the first handler did not run");
         e.set_attribute("b", "2");
         return {};
       }},
  };
  expect_output(rules, {{"both run in turn", "<img>", "<img a=\"1\" b=\"2\">"}});
}

TEST(Rewriter, HandlerFailureEndsTheRewriteWithItsError) {
  std::vector<Rule> rules = {{"img", [](Element&) -> Status {
                                // Wraps one error in another. The chain must hold these two
                                // messages and nothing added by rewrite, which would appear as a
                                // further " <- " part.
                                return fail(Error("cause"), "no mimetype for extension webp");
                              }}};
  Result r = run("<p><img src=a.webp>", rules);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "no mimetype for extension webp <- cause");
}

// Whether the tokenizer state follows the tree builder: the img is marked
// only where it is a tag.
TEST(Rewriter, TextStatesFollowTheTreeBuilder) {
  // Many cases use style as a probe. In HTML its content is raw text, so an img in it stays
  // unmarked; in svg or math it is an ordinary element and the img gets x="1". Whether the img
  // after "<style>" is marked thus shows which kind of content the rewriter believes it is in.
  std::vector<Rule> rules = {mark("img")};
  // Outside svg, "<![CDATA[" starts a bogus comment that ends at the first ">", so the img behind
  // it is a real tag. In the script case the first </script> only closes the script opened inside
  // "<!--", and the second ends the element. A tag cut off by the end of input is copied without
  // being offered to the rules.
  expect_output(
      rules,
      {
          {"textarea is rcdata", "<textarea><img src=x></textarea><img>",
           "<textarea><img src=x></textarea><img x=\"1\">"},
          {"title is rcdata", "<TITLE><img></title>", "<TITLE><img></title>"},
          {"style is rawtext", "<style><img></style>", "<style><img></style>"},
          {"noscript is rawtext", "<noscript><img></noscript>", "<noscript><img></noscript>"},
          {"script with a double-escaped end tag",
           "<script><!--<script></script>--><img></script><img>",
           "<script><!--<script></script>--><img></script><img x=\"1\">"},
          {"plaintext to the end", "<plaintext></plaintext><img>", "<plaintext></plaintext><img>"},
          {"style inside svg is an ordinary element", "<svg><style><img></style></svg>",
           "<svg><style><img x=\"1\"></style></svg>"},
          {"cdata inside svg", "<svg><![CDATA[<img>]]></svg><img>",
           "<svg><![CDATA[<img>]]></svg><img x=\"1\">"},
          {"cdata outside svg is a bogus comment", "<![CDATA[ > <img> ]]>",
           "<![CDATA[ > <img x=\"1\"> ]]>"},
          {"style at a MathML text integration point is HTML",
           "<math><mi><style><img></style></mi></math>",
           "<math><mi><style><img></style></mi></math>"},
          {"title in svg is not rcdata", "<svg><title><img></title></svg>",
           "<svg><title><img x=\"1\"></title></svg>"},
          {"foreignObject holds HTML",
           "<svg><foreignObject><style><img></style></foreignObject><style><img>",
           "<svg><foreignObject><style><img></style></foreignObject><style><img x=\"1\">"},
          {"breakout tag leaves svg", "<svg><p><style><img></style>",
           "<svg><p><style><img></style>"},
          {"font with size breaks out", "<svg><font size=1><style><img>",
           "<svg><font size=1><style><img>"},
          {"font without attributes stays", "<svg><font><style><img>",
           "<svg><font><style><img x=\"1\">"},
          {"end of svg returns to HTML", "<svg><g></g></svg><style><img>",
           "<svg><g></g></svg><style><img>"},
          {"self-closing svg has no content", "<svg/><style><img>", "<svg/><style><img>"},
          {"annotation-xml with text/html", "<math><annotation-xml encoding=Text/Html><style><img>",
           "<math><annotation-xml encoding=Text/Html><style><img>"},
          {"annotation-xml without encoding", "<math><annotation-xml><style><img>",
           "<math><annotation-xml><style><img x=\"1\">"},
          {"end tag naming nothing open in foreignObject is ignored",
           "<svg><foreignObject><div></zz></b><style><img></style></div></foreignObject><img>",
           "<svg><foreignObject><div></zz></b><style><img></style></div></foreignObject><img "
           "x=\"1\">"},
          {"end tag of an HTML element closed before is ignored",
           "<svg><foreignObject><i><b></b></b><style><img></style></i></foreignObject><img>",
           "<svg><foreignObject><i><b></b></b><style><img></style></i></foreignObject><img "
           "x=\"1\">"},
          {"CRLF passes through", "a\r\n<img\r\nsrc=1>\r\n", "a\r\n<img\r\nsrc=1 x=\"1\">\r\n"},
          {"unterminated tag at the end is copied", "<p><img src=\"a", "<p><img src=\"a"},
      });
}

TEST(Rewriter, RefusesMarkupItCannotSettleWhenARuleCouldStillMatch) {
  // Byte offsets count from the start of the input: in "<div><svg><g></div>" the stray end tag
  // follows 5 + 5 + 3 bytes, hence byte 13. Each input ends with an img after the trouble spot, so
  // a rule for img still depends on how the rest is parsed.
  const Case cases[] = {
      {"stray end tag in svg", "<div><svg><g></div><img>",
       "cannot settle the HTML parsing state while streaming <- </div> at byte 13 matches no open "
       "element of the svg content"},
      {"raw text inside select", "<select><style><img></style></select>",
       "cannot settle the HTML parsing state while streaming <- <style> at byte 8 stands inside a "
       "select element"},
      {"frameset", "<frameset><noframes><img>",
       "cannot settle the HTML parsing state while streaming <- <frameset> at byte 0 starts a "
       "frameset document"},
      {"annotation-xml encoding with a reference",
       "<math><annotation-xml encoding='text&#47;html'><img>",
       "cannot settle the HTML parsing state while streaming <- the encoding of <annotation-xml> "
       "at byte 6 is written with a character reference"},
      {"misnested HTML in foreignObject", "<svg><foreignObject><b><i></b></i><img>",
       "cannot settle the HTML parsing state while streaming <- </b> at byte 26 inside svg content "
       "closes misnested elements"},
      {"end tag of an svg element already closed", "<svg><g></g></g><img>",
       "cannot settle the HTML parsing state while streaming <- </g> at byte 12 matches no open "
       "element of the svg content"},
      {"end tag in foreignObject of an svg element outside it",
       "<svg><g><foreignObject><div></g><img>",
       "cannot settle the HTML parsing state while streaming <- </g> at byte 28 inside svg content "
       "follows HTML elements left open"},
      {"template end tag in foreignObject", "<svg><foreignObject><div></template><img>",
       "cannot settle the HTML parsing state while streaming <- </template> at byte 25 inside svg "
       "content follows HTML elements left open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each input runs three times. The img rule must bring on the refusal, while the video rule,
    // whose element does not occur, and the looking rule must let the same bytes through
    // unchanged.
    Result r = run(c.input, {mark("img")});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, c.want);
    // With no rule that could match later, the same input passes through.
    Result quiet = run(c.input, {mark("video")});
    EXPECT_TRUE(quiet.ok) << quiet.text;
    EXPECT_EQ(quiet.text, c.input);
    // So it does past a rule that only looks.
    Rule looking{"*", [](Element&) -> Status { return {}; }};
    // The selector "*" matches the img that follows, so it is this flag, not the selector, that
    // keeps the rule from causing a refusal.
    looking.keeps_parsing_strict = false;
    Result looked = run(c.input, {looking});
    EXPECT_TRUE(looked.ok) << looked.text;
    EXPECT_EQ(looked.text, c.input);
  }
}

TEST(Rewriter, ARuleOnceRunsAtItsFirstMatchOnlyAndThenKeepsNothingStrict) {
  // "<header" mentions the element of a rule for "head".
  const std::string_view input =
      "<html><head><title>T</title></head><svg><g></g></g><head></head><header>";
  // The argument becomes the once field of the rule, the only difference between the two runs
  // below.
  auto rule = [](bool once) {
    return Rule{"head", [](Element& e) { e.prepend("<!--head-->"); }, once};
  };
  // After the first head the rule is retired, so the second </g>, which matches nothing open, no
  // longer stops the rewrite, and the later head gets no comment.
  Result retired = run(input, {rule(true)});
  EXPECT_TRUE(retired.ok) << retired.text;
  EXPECT_EQ(retired.text,
            "<html><head><!--head--><title>T</title></head><svg><g></g></g><head></head><header>");
  // Here the rule stays in force, and the rest of the input still mentions head, so the stray </g>
  // at byte 47 ends the rewrite with an error.
  Result every = run(input, {rule(false)});
  EXPECT_FALSE(every.ok);
  EXPECT_EQ(every.text,
            "cannot settle the HTML parsing state while streaming <- </g> at byte 47 matches no "
            "open element of the svg content");
}

TEST(Rewriter, ARefusalCalledForOnlyByRulesOfOneContextCarriesIt) {
  // Builds a rule that waits on an open element instead of a later match. Following an element's
  // text needs its end, so such a rule depends on the parsing state for as long as the element is
  // open.
  auto following = [](std::string selector, std::string context) {
    return Rule{std::move(selector),
                [](Element& e) -> Status {
                  // The callbacks do nothing; registering them is enough to keep the element
                  // followed up to its end.
                  e.on_text({.text = [](std::string_view) {}, .end = [] {}});
                  return {};
                },
                false, std::move(context)};
  };
  auto marking = [](std::string selector, std::string context) {
    Rule rule = mark(std::move(selector));
    rule.refusal_context = std::move(context);
    return rule;
  };
  // All inputs of this test start with "<div><svg><g></g></g>", where the second </g> begins at
  // byte 17, so one text fits every case.
  constexpr std::string_view kRefusal =
      "cannot settle the HTML parsing state while streaming <- </g> at byte 17 matches no open "
      "element of the svg content";
  struct ContextCase {
    std::string_view name, input;
    std::vector<Rule> rules;
    std::string_view want_context;  // empty: the refusal alone
  };
  // The context is added only if the rules that still need the parsing state all share it. With
  // "<p>" left to come, the img rule has no say and "looking for p" is reported. Once an img
  // follows, or the rules for p and b carry C and D, no single context covers the refusal and it
  // stands alone.
  const ContextCase cases[] = {
      {"only the context's rule could match later",
       "<div><svg><g></g></g><p>",
       {marking("img", ""), marking("p", "looking for p")},
       "looking for p"},
      {"a rule without context could match too",
       "<div><svg><g></g></g><p><img>",
       {marking("img", ""), marking("p", "looking for p")},
       ""},
      {"two rules of the one context",
       "<div><svg><g></g></g><p><b>",
       {marking("img", ""), marking("p", "C"), marking("b", "C")},
       "C"},
      {"rules of two contexts",
       "<div><svg><g></g></g><p><b>",
       {marking("p", "C"), marking("b", "D")},
       ""},
      {"the context's rule waits for an open element",
       "<div><svg><g></g></g></div>",
       {marking("img", ""), following("div", "C")},
       "C"},
      {"a rule without context waits for an open element",
       "<div><svg><g></g></g><p>",
       {following("div", ""), marking("p", "C")},
       ""},
  };
  for (const ContextCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = run(c.input, c.rules);
    EXPECT_FALSE(r.ok);
    // A context goes in front as the outermost message, so the refusal becomes its cause.
    EXPECT_EQ(r.text, c.want_context.empty()
                          ? std::string(kRefusal)
                          : std::string(c.want_context) + " <- " + std::string(kRefusal));
  }
}

TEST(Rewriter, RefusesAfterOrRemoveWhereTheEndTagMayBeOmitted) {
  // In "<p>a<p>b" the second p closes the first without any end tag, so how much to remove cannot
  // be read off an end tag. The rewriter reports the p by its offset and does not guess.
  Result r = run("<p>a<p>b", {{"p", [](Element& e) { e.remove(); }}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text,
            "cannot find where <p> at byte 0 ends while streaming: its end tag may be omitted");
}

// Rewriting with rules that match nothing gives the input back, whatever it is.
TEST(Rewriter, OutputEqualsInputWhenNoRuleMatches) {
  // The second selector names a tag that the fixtures do contain, so rules are also tried on an
  // img and turned down for the missing attribute.
  std::vector<Rule> rules = {mark("nomatch"), mark("img[nomatch]")};
  // Mixes comments, bogus comments, script escapes, foreign content left open and invalid UTF-8.
  // The last entry holds NUL bytes and needs the sv suffix, since a plain literal would be cut at
  // the first one.
  const std::string_view fixtures[] = {
      "",
      "<html><head><link href=style.css rel=stylesheet type=text/css></head><body>x</body></html>",
      "<img src=a><img src='b'/><svg><image href=c/></svg>",
      "<!--<img>--><![CDATA[x]]><?pi?></ ></3><a b='c>d'>&amp;\r\n",
      "<script><!--<script></script>--></script><textarea><img></textarea>",
      "<svg><foreignObject><p>x</foreignObject></svg><math><mi><b></b></mi></math>",
      "<div><svg><g></div>",
      "<a\0b c\0=\"\0\">\xff\xfe<"sv,
  };
  for (std::string_view f : fixtures) {
    SCOPED_TRACE(f);
    Result r = run(f, rules);
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, f);
  }
  const char* seed_env = std::getenv("TAVREL_SEED");
  // Without TAVREL_SEED each run draws a new seed. The trace prints it on failure, and setting the
  // variable to that number repeats the same inputs.
  const uint32_t seed =
      seed_env ? static_cast<uint32_t>(std::stoul(seed_env)) : std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with TAVREL_SEED)");
  std::mt19937 random(seed);
  // Fragments that open, close or switch tokenizer states. Joined at random they reach
  // half-finished tags, comments and CDATA sections far more often than random bytes would.
  const std::string_view pieces[] = {
      "<",    ">",        "/",       "!",     "-",      "--",       "=",
      "\"",   "'",        " ",       "\r\n",  "\0"sv,   "a",        "img",
      "svg",  "math",     "script",  "style", "title",  "textarea", "foreignObject",
      "mi",   "![CDATA[", "]]>",     "&amp;", "select", "p",        "</",
      "<!--", "-->",      "\xc3\xa9"};
  // Builds 2000 inputs of 0 to 39 parts each, about one part in four being a random byte, NUL and
  // invalid UTF-8 included. Taking remainders of mt19937, whose sequence the standard fixes, keeps
  // a seed's inputs the same across standard libraries.
  for (int i = 0; i < 2000; ++i) {
    std::string input;
    int n = static_cast<int>(random() % 40);
    for (int k = 0; k < n; ++k) {
      if (random() % 4 == 0) {
        input += static_cast<char>(random() % 256);
      } else {
        input += pieces[random() % std::size(pieces)];
      }
    }
    Result r = run(input, rules);
    // ASSERT ends the loop at the first bad input, so the log shows one failing text with its
    // seed.
    ASSERT_TRUE(r.ok) << r.text << " for input " << input;
    ASSERT_EQ(r.text, input);
  }
}

TEST(Rewriter, AppendsToTheOutput) {
  std::string out = "head:";
  // rewrite adds to what the string holds and does not clear it, so a caller that reuses a string
  // has to empty it first. With no rules the input is copied.
  ASSERT_TRUE(rewrite("<b>", {}, out));
  EXPECT_EQ(out, "head:<b>");
}

// What on_text hands over, as "[run|run|...]" per element, "/" at its end.
std::string followed_text(std::string_view selector, std::string_view input) {
  std::string seen;
  std::vector<Rule> rules = {
      {std::string(selector), [&seen](Element& e) -> Status {
         seen += "[";
         // These callbacks run after the handler has returned, while the rewrite goes on. They
         // capture seen, which outlives the rewrite, and must not hold on to e.
         e.on_text({
             .text = [&seen](std::string_view t) { seen += std::string(t) + "|"; },
             .end = [&seen] { seen += "/]"; },
         });
         return {};
       }}};
  std::string out;
  Status status = rewrite(input, rules, out);
  EXPECT_TRUE(status);
  EXPECT_EQ(out, input) << "following text changes nothing";
  return seen;
}

TEST(Rewriter, OnTextHandsOverTheTextRunsUpToTheElementsEnd) {
  struct TextCase {
    std::string_view name;
    std::string_view selector;
    std::string_view input;
    std::string_view want;
  };
  // In "<div>a<div>b</div>c</div>d" the inner text "b" goes to both open elements, hence "b|b|",
  // then the inner one ends with "/]" and the outer still receives "c". The end callback also runs
  // for an img, which has no text, and for an element cut off by the end of input.
  const TextCase cases[] = {
      {"runs between tags, references as written", "h1", "<h1>A &amp; <i>b</i><!-- c -->d</h1>e",
       "[A &amp; |b|d|/]"},
      {"nested same-named elements count, each sees its text", "div", "<div>a<div>b</div>c</div>d",
       "[a|[b|b|/]c|/]"},
      {"script, style and textarea text left out", "h2",
       "<h2>a<script>x<y</script><style>s</style><textarea>t</textarea>b</h2>", "[a|b|/]"},
      {"an element cut off by the end of input", "h3", "<h3>a<b>c", "[a|c|/]"},
      {"a foreign element ends with its parent", "text", "<svg><text>a<![CDATA[x]]>b</svg>c",
       "[a|b|/]"},
      {"a void element ends at once", "img", "<img>a", "[/]"},
      {"the text of elements inside", "h1", "<h1>a<p>b</p></h1>", "[a|b|/]"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(followed_text(c.selector, c.input), c.want);
  }
}

TEST(Rewriter, OnTextSkipsWhatARemovedElementHolds) {
  std::string seen;
  std::vector<Rule> rules = {
      {"h1",
       [&seen](Element& e) -> Status {
         e.on_text({.text = [&seen](std::string_view t) { seen += std::string(t) + "|"; },
                    .end = [&seen] { seen += "/"; }});
         return {};
       }},
      {"span", [](Element& e) { e.remove(); }}};
  std::string out;
  ASSERT_TRUE(rewrite("<h1>a<span>b</span>c</h1>", rules, out));
  EXPECT_EQ(out, "<h1>ac</h1>");
  // The "b" is missing because the span around it was removed: the follower sees the text that
  // stays in the output. The runs on either side are still handed over separately.
  EXPECT_EQ(seen, "a|c|/");
}

TEST(Rewriter, InForeignContentHoldsInsideSvgAndMathAndAtTheirIntegrationPoints) {
  std::vector<std::string> seen;
  // A "+" says that an svg or math element is open around the tag or is the tag itself, not that
  // the tag is foreign. The h1 in foreignObject and the h2 in mi are HTML elements and still
  // report it.
  std::vector<Rule> rules = {{"*", [&seen](Element& e) {
                                seen.push_back(std::string(e.tag_name()) +
                                               (e.in_foreign_content() ? "+" : "-"));
                              }}};
  std::string out;
  ASSERT_TRUE(
      rewrite("<p><svg><g/><foreignObject><h1>x</h1></foreignObject></svg>"
              "<math><mi><h2>y</h2></mi></math><svg><h3>z</h3></svg><svg/>",
              rules, out));
  // An h3 start tag breaks out of SVG content: it is an HTML heading after
  // the svg element.
  EXPECT_EQ(seen, (std::vector<std::string>{"p-", "svg+", "g+", "foreignObject+", "h1+", "math+",
                                            "mi+", "h2+", "svg+", "h3-", "svg+"}));
}

TEST(Rewriter, RulesThatOnlyLookRunIntoNothing) {
  std::vector<std::string> ids;
  std::vector<Rule> rules = {{"*[id]",
                              [&ids](Element& e) {
                                // The selector requires an id, so the optional holds a value. It
                                // is copied into ids before the next call changes the attribute.
                                ids.emplace_back(*e.get_attribute("id"));
                                e.set_attribute("id", "changed");
                              }},
                             {"b", [](Element& e) { e.remove(); }}};
  // Rules run in full even though the output is thrown away, which lets a caller use rewrite just
  // to collect data.
  DiscardingSink nowhere;
  ASSERT_TRUE(
      rewrite("<p id=a><b><i id=hidden></i></b><svg><g ID='c'/></svg><x-y id=d>", rules, nowhere));
  // "hidden" is absent because the b around it is removed, and handlers are not called for
  // elements inside a removed one. The ID written in capitals is found.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "d"}));
}

}  // namespace
}  // namespace tavrel::html
