// Compares the start tags that our tokenizer, driven by ContentTracker, finds
// in generated and mutated documents with those that html5lib's parser finds
// (html5lib_start_tags.py, scripting on). Documents on which the tracker
// refuses to guess are not compared, and counted; so are documents that
// depend on a rule newer than html5lib 1.1 (see our_start_tags).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "html/content_tracker.h"
#include "html/rewriter.h"
#include "html/tokenizer.h"

namespace tavrel::html {
namespace {

// One absolute path serves both the check for html5lib and the run of the script, so the two
// cannot pick different interpreters through PATH.
const char* kPython = "/usr/bin/python3";

// Folds ASCII letters only, as HTML does for tag and attribute names. Bytes of multi-byte
// characters pass unchanged, whatever the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

// Our start tags in the script's form, or nothing when the tracker refuses.
std::optional<std::string> our_start_tags(std::string_view input) {
  // Tokenizer and tracker advance in step: each tag goes to the tracker, and its answer must reach
  // the tokenizer before the next token is read. The result lists names without attribute values,
  // so <p><img src=a alt=b> gives "p|img src alt".
  Tokenizer tokenizer(input);
  ContentTracker tracker;
  Token token;
  std::string out;
  for (;;) {
    tokenizer.next(token);
    // A document without start tags gives an empty string, which is still compared, unlike
    // nullopt.
    if (token.kind == TokenKind::EndOfInput) return out;
    if (token.kind == TokenKind::EndTag) {
      // html5lib 1.1 predates the rule that </p> and </br> leave foreign
      // content; such documents say nothing about our tokenizer.
      std::string name = lower(token.name.in(input));
      // Asked before end_tag(), because the question is whether the tag itself stands in foreign
      // content, not what follows it.
      if (tracker.in_foreign_content() && (name == "p" || name == "br")) return std::nullopt;
      if (!tracker.end_tag(input, token)) return std::nullopt;
      // An end tag such as </svg> can leave foreign content, and from there on <![CDATA[ starts a
      // bogus comment that ends at the first >.
      tokenizer.set_cdata_allowed(tracker.cdata_allowed());
    }
    if (token.kind != TokenKind::StartTag) continue;
    auto effect = tracker.start_tag(input, token);
    if (!effect) return std::nullopt;
    // After <title> or <script> the following < may be plain text. Reading another token before
    // setting this state would report tags that are not there.
    tokenizer.set_text_state(effect->text_state);
    tokenizer.set_cdata_allowed(tracker.cdata_allowed());
    if (!out.empty()) out += '|';
    out += lower(token.name.in(input));
    std::vector<std::string> names;
    for (const Attribute& a : token.attributes) {
      std::string name = lower(a.name.in(input));
      // Of repeated attributes only the first counts, after folding: <a b=1 B=2> gives "a b".
      if (std::find(names.begin(), names.end(), name) != names.end()) continue;
      names.push_back(name);
      out += ' ' + name;
    }
  }
}

std::vector<std::string> generate_documents(uint32_t seed) {
  // The engine's sequence is fixed by the C++ standard, while the library's distributions are not.
  // Drawing with % therefore gives the same documents for a seed on every platform.
  std::mt19937 random(seed);
  // The list mixes elements whose content is text, SVG and MathML elements, HTML tags that break
  // out of them, and the points where HTML is allowed inside them. Attributes matter in places:
  // font with color leaves foreign content and plain font does not, and annotation-xml takes HTML
  // only with a suitable encoding.
  const std::string_view tags[] = {"p",
                                   "div",
                                   "b",
                                   "i",
                                   "span",
                                   "img src=a.png",
                                   "image href=x",
                                   "br",
                                   "table",
                                   "td",
                                   "svg",
                                   "math",
                                   "mi",
                                   "mtext",
                                   "foreignObject",
                                   "desc",
                                   "title",
                                   "textarea",
                                   "style",
                                   "script",
                                   "xmp",
                                   "iframe",
                                   "noembed",
                                   "noframes",
                                   "noscript",
                                   "font color=red",
                                   "font",
                                   "g",
                                   "annotation-xml encoding=\"text/html\"",
                                   "annotation-xml",
                                   "mglyph",
                                   "pre",
                                   "li",
                                   "a href=x",
                                   "link rel=stylesheet href=style.css",
                                   "body",
                                   "head",
                                   "html"};
  // Many of these are halves of a construct, so that neighbours combine by chance: "<!--<script>"
  // followed later by "</script>" and "-->" reaches the escaped script states if a script element
  // is open.
  const std::string_view bits[] = {"text ",
                                   "<!-- c -->",
                                   "<!-->",
                                   "<!--->",
                                   "<![CDATA[ <b> ]]>",
                                   "<!--<script>",
                                   "-->",
                                   "</script>",
                                   "a<b",
                                   "'",
                                   "\"",
                                   "=",
                                   " ",
                                   "/>",
                                   ">",
                                   "<",
                                   "</",
                                   "&amp;",
                                   "\r\n",
                                   "<?x?>",
                                   "</>",
                                   "<!DOCTYPE html>",
                                   "<a b='c>d'>"};
  std::vector<std::string> docs;
  for (int i = 0; i < 300; ++i) {
    std::string doc;
    int n = 1 + static_cast<int>(random() % 30);
    for (int k = 0; k < n; ++k) {
      // Half the pieces are start tags, a quarter end tags and a quarter fragments.
      switch (random() % 4) {
        case 0:
        case 1:
          doc += '<';
          doc += tags[random() % std::size(tags)];
          // One start tag in five is self-closing, which ends a foreign element such as <g/> but
          // is ignored on an HTML one such as <div/>.
          doc += random() % 5 == 0 ? "/>" : ">";
          break;
        case 2: {
          std::string_view t = tags[random() % std::size(tags)];
          // An end tag keeps only the name: "img src=a.png" gives </img>. Without a space, find
          // returns npos and substr takes the whole entry.
          doc += "</" + std::string(t.substr(0, t.find(' '))) + ">";
          break;
        }
        default:
          doc += bits[random() % std::size(bits)];
      }
    }
    docs.push_back(doc);
  }
  // Mutations of a book-like document: bytes replaced, removed, doubled.
  const std::string book =
      "<html><head><title>T</title><link href=\"style.css\" rel=\"stylesheet\" "
      "type=\"text/css\"/><style>p{}</style></head><body class=\"c\"><h1>One</h1><p>A <b>b</b> "
      "&amp; c.</p><img src=\"images/a.png\" alt=\"a\"/><svg><image href=\"b.svg\"/><desc><i>x</i>"
      "</desc></svg><script>if (a<b) {}</script><math><mi>x</mi></math><textarea><p></textarea>"
      "</body></html>";
  const char specials[] = "<>/=\"' -!?[]";
  for (int i = 0; i < 200; ++i) {
    std::string doc = book;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < edits; ++k) {
      size_t at = random() % doc.size();
      switch (random() % 3) {
        case 0:
          // The array holds 12 characters and a terminating NUL. Subtracting 1 keeps the index in
          // 0 to 11, so the NUL is not drawn.
          doc[at] = specials[random() % (sizeof specials - 1)];
          break;
        case 1:
          // Removes 1 to 8 bytes, or fewer at the end of the document, where erase stops by
          // itself.
          doc.erase(at, 1 + random() % 8);
          break;
        default:
          // Repeats up to 12 bytes in place: at position 0 with length 3, "<html>" becomes
          // "<ht<html>". The piece is a copy, so the insertion does not read from the string it is
          // changing.
          doc.insert(at, doc.substr(at, 1 + random() % 12));
      }
      // The next edit takes a remainder by the size, which must not be zero.
      if (doc.empty()) doc = "x";
    }
    docs.push_back(doc);
  }
  return docs;
}

bool html5lib_missing() {
  // A missing interpreter and a missing module both give a nonzero status, and the callers then
  // skip instead of failing.
  return std::system((std::string(kPython) + " -c 'import html5lib' 2>/dev/null").c_str()) != 0;
}

// A fixed seed keeps CI repeatable; TAVREL_SEED explores others.
uint32_t test_seed() {
  // Text that is not a number gives seed 0, and larger values are cut to 32 bits.
  const char* seed_text = std::getenv("TAVREL_SEED");
  return seed_text != nullptr ? static_cast<uint32_t>(std::strtoul(seed_text, nullptr, 10))
                              : 20261220;
}

// html5lib_start_tags.py's line for each document, with its INSIDE argument
// when `inside` is not empty.
std::vector<std::string> html5lib_start_tags(const std::vector<std::string>& docs,
                                             std::string_view inside = {}) {
  // The name joins the seed, the address of docs and the INSIDE argument, to keep the files of
  // different calls apart.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("tavrel-html5lib-" + std::to_string(test_seed()) + "-" +
       std::to_string(reinterpret_cast<uintptr_t>(&docs)) + std::string(inside));
  std::filesystem::create_directories(dir);
  for (size_t i = 0; i < docs.size(); ++i) {
    // The index in the file name ties a document to its output line. Binary mode keeps CR LF as
    // generated, and the temporary stream closes at the end of the statement, so the file is
    // complete before the script starts.
    std::ofstream(dir / (std::to_string(i) + ".html"), std::ios::binary) << docs[i];
  }
  // `inside` is left unquoted so that an empty one adds no argument at all; quoted, it would reach
  // the script as an empty string.
  std::string command = std::string(kPython) + " '" + TAVREL_SOURCE_DIR +
                        "/tests/html/html5lib_start_tags.py' '" + dir.string() + "' " +
                        std::to_string(docs.size()) + " " + std::string(inside);
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<std::string> theirs;
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return theirs;
  }
  std::string line;
  // c is an int so that EOF stays distinct from a byte of value 0xFF. A last line without a line
  // feed is dropped and then counts as missing.
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      theirs.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  // pclose waits for the script to end, so the directory must be removed only after it.
  int status = pclose(pipe);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(status, 0) << command;
  EXPECT_EQ(theirs.size(), docs.size());
  // Missing lines are filled with the marker that both tests look for, so a script that stops
  // early still leaves one entry per document.
  theirs.resize(docs.size(), "!html5lib failed");
  return theirs;
}

TEST(Html5libDifferential, StartTagsAgreeWithHtml5lib) {
  if (html5lib_missing()) {
    GTEST_SKIP() << "python3-html5lib is not installed (" << kPython << " cannot import html5lib)";
  }
  const uint32_t seed = test_seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<std::string> docs = generate_documents(seed);
  std::vector<std::string> theirs = html5lib_start_tags(docs);

  // Both tests keep these counts because agreement alone proves little: a tracker that refused
  // everything would show no difference. With 500 documents, the limit at the end is fewer than
  // 125 refusals.
  int compared = 0, refused = 0, differing = 0;
  for (size_t i = 0; i < docs.size(); ++i) {
    auto ours = our_start_tags(docs[i]);
    if (!ours || theirs[i] == "!html5lib failed") {
      ++refused;
      continue;
    }
    ++compared;
    // The increment runs only on a mismatch, so all differences are counted but just the first ten
    // are printed.
    if (*ours != theirs[i] && ++differing <= 10) {
      ADD_FAILURE() << "document " << i << ": " << docs[i] << "\nours:     " << *ours
                    << "\nhtml5lib: " << theirs[i];
    }
  }
  std::cout << "[ html5lib ] differential: " << compared << " compared, " << refused << " refused, "
            << differing << " differing (seed " << seed << ")\n";
  EXPECT_EQ(differing, 0);
  // Refusals must stay rare even on these hostile documents.
  EXPECT_LT(refused, static_cast<int>(docs.size()) / 4);
}

// Documents in which link elements stand in SVG and MathML content, to be
// ended in every way the tree builder ends an element there.
std::vector<std::string> generate_link_documents(uint32_t seed) {
  std::mt19937 random(seed);
  // Entries are repeated to raise their odds: link fills three of the 28 places and svg two, so
  // that links often land inside foreign content.
  const std::string_view tags[] = {"link href=style.css rel=stylesheet type=text/css",
                                   "link",
                                   "link",
                                   "svg",
                                   "svg",
                                   "math",
                                   "g",
                                   "circle",
                                   "foreignObject",
                                   "desc",
                                   "title",
                                   "mi",
                                   "mtext",
                                   "annotation-xml encoding=text/html",
                                   "p",
                                   "div",
                                   "b",
                                   "span",
                                   "font color=red",
                                   "font",
                                   "img src=a.png",
                                   "br",
                                   "table",
                                   "td",
                                   "li",
                                   "style",
                                   "textarea",
                                   "body"};
  const std::string_view bits[] = {"text ", "<!-- c -->", "<![CDATA[ <b> ]]>", " ", ">", "&amp;"};
  std::vector<std::string> docs;
  for (int i = 0; i < 400; ++i) {
    std::string doc;
    // This counts draws, not pieces. A draw that would give </p> or </br> adds nothing, so a
    // document may even be empty.
    int n = 1 + static_cast<int>(random() % 25);
    for (int k = 0; k < n; ++k) {
      std::string_view tag = tags[random() % std::size(tags)];
      std::string_view name = tag.substr(0, tag.find(' '));
      // Of seven draws on average, three are plain start tags, one is self-closing, two are end
      // tags and one is a fragment. Start tags outnumber end tags, so many elements stay open
      // until something else ends them.
      switch (random() % 7) {
        case 0:
        case 1:
        case 2:
          doc += "<" + std::string(tag) + ">";
          break;
        case 3:
          doc += "<" + std::string(tag) + "/>";
          break;
        case 4:
        case 5:
          // html5lib 1.1 predates the rule that </p> and </br> leave foreign
          // content.
          if (name != "p" && name != "br") doc += "</" + std::string(name) + ">";
          break;
        default:
          doc += bits[random() % std::size(bits)];
      }
    }
    docs.push_back(doc);
  }
  return docs;
}

// The start tags that the rewriter's handlers see while a rule removes every
// link element, or nothing when the rewriter refuses the document.
std::optional<std::vector<std::string>> start_tags_outside_links(
    std::string_view doc, const std::vector<std::string>& names) {
  std::vector<std::string> seen;
  std::vector<Rule> rules;
  // link is not among the watched names, so a removed link is not reported itself. What shows is
  // whether handlers still run for tags inside it, or stop running for tags after it.
  rules.push_back({"link", [](Element& e) -> Status {
                     e.remove();
                     return {};
                   }});
  for (const std::string& name : names) {
    // seen is captured by reference and must outlive the call to rewrite(); name is copied into
    // the handler.
    rules.push_back({name, [&seen, name](Element&) -> Status {
                       seen.push_back(name);
                       return {};
                     }});
  }
  std::string out;
  // The rewritten text is not looked at: the result is the list of handler calls.
  if (!rewrite(doc, rules, out)) return std::nullopt;
  return seen;
}

// Where html5lib ends a link element, the rewriter ends its removal: the
// same start tags survive, and nothing after the element is lost.
TEST(Html5libDifferential, RemovedElementsEndWhereHtml5libEndsThem) {
  if (html5lib_missing()) {
    GTEST_SKIP() << "python3-html5lib is not installed (" << kPython << " cannot import html5lib)";
  }
  const uint32_t seed = test_seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<std::string> docs = generate_link_documents(seed);
  std::vector<std::string> theirs = html5lib_start_tags(docs, "link");
  // Names are in lower case, as the script's lines are compared, hence foreignobject. A tag
  // missing from this list is ignored on both sides instead of being reported, so a tag added to
  // the generator belongs here too.
  const std::vector<std::string> names = {"svg",   "math",     "g",     "circle", "foreignobject",
                                          "desc",  "title",    "mi",    "mtext",  "annotation-xml",
                                          "p",     "div",      "b",     "span",   "font",
                                          "img",   "br",       "table", "td",     "li",
                                          "style", "textarea", "body",  "html",   "head",
                                          "tbody", "tr"};

  int compared = 0, refused = 0, differing = 0;
  for (size_t i = 0; i < docs.size(); ++i) {
    auto ours = start_tags_outside_links(docs[i], names);
    if (!ours || theirs[i] == "!html5lib failed") {
      ++refused;
      continue;
    }
    ++compared;
    // Their tags outside link elements, by name, of the names we watch.
    std::vector<std::string> kept;
    // Walks the parts between bars. For "svg|~g x|p" the parts start at 0, 4 and 9; the last finds
    // no bar, so its end is the size, 10, and p becomes 11, which ends the loop.
    for (size_t p = 0; p <= theirs[i].size() && !theirs[i].empty();) {
      size_t bar = std::min(theirs[i].find('|', p), theirs[i].size());
      std::string_view tag = std::string_view(theirs[i]).substr(p, bar - p);
      std::string name(tag.substr(0, tag.find(' ')));
      // A leading ~ marks a tag inside a link element, which the rewriter should have removed
      // along with it.
      if (!name.starts_with('~') && std::find(names.begin(), names.end(), name) != names.end()) {
        kept.push_back(name);
      }
      p = bar + 1;
    }
    // Order and repetition count as well as the names, so one tag lost or kept too many shows up.
    if (*ours != kept && ++differing <= 10) {
      auto joined = [](const std::vector<std::string>& v) {
        std::string out;
        for (const std::string& s : v) out += (out.empty() ? "" : " ") + s;
        return out;
      };
      // The unfiltered line is printed too, since its ~ marks show where html5lib ended each link.
      ADD_FAILURE() << "document " << i << ": " << docs[i] << "\nours:     " << joined(*ours)
                    << "\nhtml5lib: " << joined(kept) << "\n(all:     " << theirs[i] << ")";
    }
  }
  std::cout << "[ html5lib ] link removal: " << compared << " compared, " << refused << " refused, "
            << differing << " differing (seed " << seed << ")\n";
  EXPECT_EQ(differing, 0);
  // More than 200 of the 400 documents must really be compared, or refusals could hide a broken
  // removal.
  EXPECT_GT(compared, static_cast<int>(docs.size()) / 2);
}

}  // namespace
}  // namespace tavrel::html
