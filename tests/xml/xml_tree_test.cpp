/*
 * Checks the wrapper around libxml2: parsing at two levels of strictness, walking and reading
 * elements, changing a document and writing it out. Each test parses a literal text into an
 * XmlDocument and reaches its XmlElements from `root()`. Elements are only read directly; changes
 * go through the document that owns them and show up in `serialise()`. Expected texts are compared
 * whole, so they also pin down libxml2's own wording and layout.
 */
#include "xml/xml_tree.h"

#include <gtest/gtest.h>
#include <libxml/globals.h>
#include <libxml/parser.h>

#include <string>
#include <thread>
#include <vector>

namespace tavrel::xml {
namespace {

// The names of the elements inside `doc`, in document order, with their
// namespaces.
std::vector<std::string> names_in(const XmlDocument& doc) {
  std::vector<std::string> names;
  const XmlElement root = doc.root();
  // An element converts to false once the walk has run out. Passing `root` keeps `next_in` within
  // that element's subtree.
  for (XmlElement e = root; e; e = e.next_in(root))
    names.push_back("{" + std::string(e.namespace_uri()) + "}" + std::string(e.local_name()));
  return names;
}

// Elements without a prefix take the default namespace, even `y` inside `b:x`. Text and comments
// are no steps of the walk: the next sibling of `b:x` is `z`, although a comment stands between
// them.
TEST(XmlDocument, WalksTheElementsDepthFirst) {
  auto doc = XmlDocument::parse(
      R"(<a xmlns="urn:a" xmlns:b="urn:b"><b:x><y/>text</b:x><!-- c --><z><w/></z></a>)");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(names_in(*doc),
            (std::vector<std::string>{"{urn:a}a", "{urn:b}x", "{urn:a}y", "{urn:a}z", "{urn:a}w"}));
  EXPECT_EQ(doc->root().first_child().text(), "text");
  EXPECT_EQ(doc->root().first_child().next_sibling().local_name(), "z");
  // Going past the last sibling gives an empty element that tests false.
  EXPECT_FALSE(doc->root().first_child().next_sibling().next_sibling());
}

// A lookup without a namespace finds only attributes that have none, so `a` and `o:a` stay apart
// and a plain "lang" does not match xml:lang. The xml prefix needs no declaration.
TEST(XmlElement, AttributesByNamespace) {
  auto doc = XmlDocument::parse(
      R"(<!DOCTYPE p [<!ATTLIST p d CDATA "default">]>)"
      R"(<p xmlns:o="urn:o" a="1" o:a="2" xml:lang="fr" e="" r="&amp;&#x41;"/>)");
  ASSERT_TRUE(doc) << doc.error().message();
  const XmlElement p = doc->root();
  EXPECT_EQ(p.attribute("a"), "1");
  EXPECT_EQ(p.attribute("a", "urn:o"), "2");
  EXPECT_EQ(p.attribute("lang", kXmlNamespace), "fr");
  EXPECT_EQ(p.attribute("lang"), std::nullopt);
  // An empty value is not the same as a missing attribute, which gives nullopt.
  EXPECT_EQ(p.attribute("e"), "");
  // References are resolved: &amp; gives "&" and &#x41; is 65, "A".
  EXPECT_EQ(p.attribute("r"), "&A");
  // Only the lookup with defaults sees what the internal subset declares.
  EXPECT_EQ(p.attribute("d"), std::nullopt);
  EXPECT_EQ(p.attribute_or_default("d"), "default");
  // A value written on the element wins, and a name neither written nor declared still gives
  // nullopt.
  EXPECT_EQ(p.attribute_or_default("a"), "1");
  EXPECT_EQ(p.attribute_or_default("none"), std::nullopt);
}

// The levels differ in what they reject and in what they report. kNamespaced also refuses
// undeclared prefixes and gives libxml2's first message with its line; kWellFormed lets such
// prefixes pass and gives the last message alone.
TEST(XmlDocument, ParseFailures) {
  struct Case {
    std::string_view name, text;
    Strictness strictness;
    std::optional<std::string_view> want;  // none: it parses
  };
  // The external subset is named but not read. It might declare nbsp, so the undefined entity is
  // no error here, whereas the same paragraph without a DOCTYPE fails.
  constexpr std::string_view kUnreadSubset =
      R"(<!DOCTYPE p PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">)"
      "<p>A&nbsp;B</p>";
  const Case cases[] = {
      {"mismatched end tag", "<p>\n<q>\n</p>", Strictness::kNamespaced,
       "libxml2 could not parse XML: line 3: Opening and ending tag mismatch: q line 2 and p"},
      {"mismatched end tag, its last message", "<p>\n<q>\n</p>", Strictness::kWellFormed,
       "Premature end of data in tag p line 1"},
      {"undeclared prefix", "<p><o:q/></p>", Strictness::kNamespaced,
       "libxml2 could not parse XML: line 1: Namespace prefix o on q is not defined"},
      {"undeclared prefix passes", "<p><o:q/></p>", Strictness::kWellFormed, std::nullopt},
      {"an entity no subset declares", "<p>A&nbsp;B</p>", Strictness::kNamespaced,
       "libxml2 could not parse XML: line 1: Entity 'nbsp' not defined"},
      {"an entity no subset declares, its last message", "<p>A&nbsp;B</p>", Strictness::kWellFormed,
       "Entity 'nbsp' not defined"},
      {"an entity of an unread external subset", kUnreadSubset, Strictness::kNamespaced,
       std::nullopt},
      {"an entity of an unread external subset passes", kUnreadSubset, Strictness::kWellFormed,
       std::nullopt},
      {"empty", "", Strictness::kNamespaced,
       "libxml2 could not parse XML: line 1: Document is empty"},
      {"empty, never given to libxml2", "", Strictness::kWellFormed, "not well-formed XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = XmlDocument::parse(c.text, c.strictness);
    if (!c.want) {
      EXPECT_TRUE(doc) << doc.error().message();
      continue;
    }
    ASSERT_FALSE(doc);
    // The chain holds this one message, with no context wrapped around it.
    EXPECT_EQ(doc.error().chain(), (std::vector<std::string>{std::string(*c.want)}));
  }
}

// With nothing to resolve the prefix to, the whole "o:q" becomes the local name and the namespace
// is empty. Code that compares local names must expect this at kWellFormed.
TEST(XmlDocument, AnElementOfAnUndeclaredPrefixKeepsItInItsName) {
  auto doc = XmlDocument::parse("<p><o:q/></p>", Strictness::kWellFormed);
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->root().first_child().local_name(), "o:q");
  EXPECT_EQ(doc->root().first_child().namespace_uri(), "");
}

// The first text fails at both levels. The second parses, though libxml2 has a warning for a
// relative namespace name, so silence is needed on success too.
TEST(XmlDocument, PrintsNothing) {
  ::testing::internal::CaptureStderr();
  for (const Strictness strictness : {Strictness::kNamespaced, Strictness::kWellFormed}) {
    EXPECT_FALSE(XmlDocument::parse("<package><opf:guide>", strictness));
    EXPECT_TRUE(XmlDocument::parse(R"(<package xmlns="relative"/>)", strictness));
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Once the program has parsed a document, libxml2 prints nothing by any of
// its channels: not the parser's (here a parse with libxml2's default
// handlers), not the generic one (where, for example, its own "Memory
// allocation failed" messages go), and not in a thread started later.
TEST(XmlDocument, LibxmlPrintsNothingThroughAnyChannel) {
  ASSERT_TRUE(XmlDocument::parse("<package/>"));
  // Goes round XmlDocument and passes no options, so nothing in the call itself asks for silence.
  // The parse fails and returns null, which xmlFreeDoc accepts.
  auto parse_broken = [] {
    constexpr std::string_view kBroken = "<package><guide></package>";
    xmlFreeDoc(
        xmlReadMemory(kBroken.data(), static_cast<int>(kBroken.size()), nullptr, nullptr, 0));
  };
  ::testing::internal::CaptureStderr();
  parse_broken();
  xmlGenericError(xmlGenericErrorContext, "Memory allocation failed : %s\n", "testing");
  // libxml2 keeps its handlers per thread, so quieting only the thread that parsed first would
  // leave this one printing.
  std::thread later(parse_broken);
  later.join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The caller gives the bare name "item", and the new element takes namespace and prefix from its
// parent: `o:item` under `o:manifest`.
TEST(XmlDocument, AppendsAnElementInItsParentsNamespace) {
  struct Case {
    std::string_view name, text, want;
  };
  const Case cases[] = {
      {"default namespace",
       R"(<package xmlns="http://www.idpf.org/2007/opf"><manifest/></package>)",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<package xmlns=\"http://www.idpf.org/2007/opf\"><manifest><item id=\"a&amp;b\" "
       "href=\"&lt;&quot;x&quot;&gt;.xhtml\"/></manifest></package>\n"},
      {"prefix", R"(<o:package xmlns:o="http://www.idpf.org/2007/opf"><o:manifest/></o:package>)",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<o:package xmlns:o=\"http://www.idpf.org/2007/opf\"><o:manifest><o:item id=\"a&amp;b\" "
       "href=\"&lt;&quot;x&quot;&gt;.xhtml\"/></o:manifest></o:package>\n"},
      {"no namespace", "<package><manifest>\n</manifest></package>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<package><manifest>\n<item id=\"a&amp;b\" "
       "href=\"&lt;&quot;x&quot;&gt;.xhtml\"/></manifest></package>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = XmlDocument::parse(c.text);
    ASSERT_TRUE(doc) << doc.error().message();
    const XmlElement manifest = doc->root().first_child();
    // Values are passed unescaped. `attribute` gives them back as they were, and only `serialise`
    // writes "a&b" as a&amp;b.
    const XmlElement item =
        doc->append_child(manifest, "item", {{"id", "a&b"}, {"href", "<\"x\">.xhtml"}});
    ASSERT_TRUE(item);
    EXPECT_EQ(item.local_name(), "item");
    EXPECT_EQ(item.namespace_uri(), manifest.namespace_uri());
    EXPECT_EQ(item.attribute("href"), "<\"x\">.xhtml");
    EXPECT_EQ(doc->serialise(), c.want);
  }
}

// An existing attribute keeps its place, so idref still comes before linear; a new one is added.
// Values are UTF-8 whatever encoding the source declared, and the output is declared as UTF-8.
TEST(XmlDocument, SetsAnAttributeWhereItStandsOrAtTheEnd) {
  auto doc = XmlDocument::parse(
      "<?xml version='1.0' encoding='iso-8859-1'?>\n<spine><itemref idref='a' linear='no'/>"
      "<itemref/></spine>");
  ASSERT_TRUE(doc) << doc.error().message();
  const XmlElement first = doc->root().first_child();
  doc->set_attribute(first, "idref", "caf\xC3\xA9");
  doc->set_attribute(first.next_sibling(), "idref", "b");
  EXPECT_EQ(first.attribute("idref"), "caf\xC3\xA9");
  EXPECT_EQ(doc->serialise(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spine><itemref idref=\"caf\xC3\xA9\" "
            "linear=\"no\"/><itemref idref=\"b\"/></spine>\n");
}

// An element may only be changed through its own document. For a foreign or empty element
// `append_child` returns an empty element, while `set_attribute` does nothing and reports nothing.
TEST(XmlDocument, LeavesAnotherDocumentsElementAlone) {
  auto one = XmlDocument::parse("<a/>");
  auto other = XmlDocument::parse("<b/>");
  ASSERT_TRUE(one && other);
  EXPECT_FALSE(one->append_child(other->root(), "c", {}));
  one->set_attribute(other->root(), "d", "e");
  EXPECT_FALSE(one->append_child(XmlElement(), "c", {}));
  EXPECT_EQ(other->serialise(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<b/>\n");
}

// The content survives but not its spelling: a declaration is added, quotes become double and
// `<c></c>` becomes `<c/>`. Entity references, CDATA sections, comments and the internal subset
// are kept.
TEST(XmlDocument, SerialisesWhatItParsed) {
  struct Case {
    std::string_view name, text, want;
  };
  const Case cases[] = {
      {"no declaration", "<a b='1'>x<c></c></a>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a b=\"1\">x<c/></a>\n"},
      {"internal subset, comment, CDATA, standalone",
       "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE a [<!ENTITY e \"E\">]>"
       "<!-- c --><a>&e;<![CDATA[<]]></a>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<!DOCTYPE a [\n<!ENTITY e \"E\">\n]>\n<!-- c -->\n<a>&e;<![CDATA[<]]></a>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = XmlDocument::parse(c.text);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(doc->serialise(), c.want);
  }
}

TEST(XmlElement, WritesItselfAsMarkupThatStandsOnItsOwn) {
  struct Case {
    std::string_view name, document, want;
  };
  // Unlike `serialise`, `markup` needs no DOCTYPE around it: entities become their text and CDATA
  // becomes escaped text. In the entity `t`, &#38;#60; turns into &#60; when declared and into "<"
  // when used, so it is written as &lt;.
  const Case cases[] = {
      {"namespaces declared on it, prefixes kept, comments and instructions left out",
       R"(<?xml version="1.0"?><!-- made by hand --><svg xmlns="http://www.w3.org/2000/svg" )"
       R"(xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 6 8"><?pi x?>)"
       R"(<title>A &amp; B</title><!-- c --><image xlink:href="a%20b.jpg" width="6"/></svg>)",
       R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
       R"(viewBox="0 0 6 8"><title>A &amp; B</title><image xlink:href="a%20b.jpg" )"
       R"(width="6"/></svg>)"},
      {"internal entities written as their text, an external one left out",
       R"(<!DOCTYPE svg [<!ENTITY w "6"><!ENTITY t "a &w; &#38;#60;b&#38;#62;">)"
       R"(<!ENTITY ext SYSTEM "file:///etc/passwd">]>)"
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="&w;"><text>&t;&ext;</text>)"
       R"(<![CDATA[<x>]]></svg>)",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="6"><text>a 6 &lt;b&gt;</text>)"
       R"(&lt;x&gt;</svg>)"},
      {"quotes and markup in values escaped", R"(<a b='say "&lt;hi&gt;"'/>)",
       R"(<a b="say &quot;&lt;hi&gt;&quot;"/>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = XmlDocument::parse(c.document);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(doc->root().markup(1 << 20), c.want);
    EXPECT_EQ(doc->root().markup(c.want.size()), c.want);
    // The limit is inclusive and nothing is cut short: the last case needs 35 bytes, so 35 gives
    // the full text and 34 gives nullopt.
    EXPECT_EQ(doc->root().markup(c.want.size() - 1), std::nullopt);
  }
}

}  // namespace
}  // namespace tavrel::xml
