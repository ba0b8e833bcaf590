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
#include "html/tokenizer.h"

namespace tavrel::html {
namespace {

const char* kPython = "/usr/bin/python3";

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

// Our start tags in the script's form, or nothing when the tracker refuses.
std::optional<std::string> our_start_tags(std::string_view input) {
  Tokenizer tokenizer(input);
  ContentTracker tracker;
  Token token;
  std::string out;
  for (;;) {
    tokenizer.next(token);
    if (token.kind == TokenKind::EndOfInput) return out;
    if (token.kind == TokenKind::EndTag) {
      // html5lib 1.1 predates the rule that </p> and </br> leave foreign
      // content; such documents say nothing about our tokenizer.
      std::string name = lower(token.name.in(input));
      if (tracker.in_foreign_content() && (name == "p" || name == "br")) return std::nullopt;
      if (!tracker.end_tag(input, token)) return std::nullopt;
      tokenizer.set_cdata_allowed(tracker.cdata_allowed());
    }
    if (token.kind != TokenKind::StartTag) continue;
    auto effect = tracker.start_tag(input, token);
    if (!effect) return std::nullopt;
    tokenizer.set_text_state(effect->text_state);
    tokenizer.set_cdata_allowed(tracker.cdata_allowed());
    if (!out.empty()) out += '|';
    out += lower(token.name.in(input));
    std::vector<std::string> names;
    for (const Attribute& a : token.attributes) {
      std::string name = lower(a.name.in(input));
      if (std::find(names.begin(), names.end(), name) != names.end()) continue;
      names.push_back(name);
      out += ' ' + name;
    }
  }
}

std::vector<std::string> generate_documents(uint32_t seed) {
  std::mt19937 random(seed);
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
      switch (random() % 4) {
        case 0:
        case 1:
          doc += '<';
          doc += tags[random() % std::size(tags)];
          doc += random() % 5 == 0 ? "/>" : ">";
          break;
        case 2: {
          std::string_view t = tags[random() % std::size(tags)];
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
          doc[at] = specials[random() % (sizeof specials - 1)];
          break;
        case 1:
          doc.erase(at, 1 + random() % 8);
          break;
        default:
          doc.insert(at, doc.substr(at, 1 + random() % 12));
      }
      if (doc.empty()) doc = "x";
    }
    docs.push_back(doc);
  }
  return docs;
}

TEST(Html5libDifferential, StartTagsAgreeWithHtml5lib) {
  if (std::system((std::string(kPython) + " -c 'import html5lib' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "python3-html5lib is not installed (" << kPython << " cannot import html5lib)";
  }
  // A fixed seed keeps CI repeatable; TAVREL_SEED explores others.
  const char* seed_text = std::getenv("TAVREL_SEED");
  const uint32_t seed =
      seed_text != nullptr ? static_cast<uint32_t>(std::strtoul(seed_text, nullptr, 10)) : 20261220;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<std::string> docs = generate_documents(seed);

  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tavrel-html5lib-" + std::to_string(seed) + "-" +
                                                std::to_string(reinterpret_cast<uintptr_t>(&docs)));
  std::filesystem::create_directories(dir);
  for (size_t i = 0; i < docs.size(); ++i) {
    std::ofstream(dir / (std::to_string(i) + ".html"), std::ios::binary) << docs[i];
  }
  std::string command = std::string(kPython) + " '" + TAVREL_SOURCE_DIR +
                        "/tests/html/html5lib_start_tags.py' '" + dir.string() + "' " +
                        std::to_string(docs.size());
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> theirs;
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      theirs.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  int status = pclose(pipe);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(status, 0) << command;
  ASSERT_EQ(theirs.size(), docs.size());

  int compared = 0, refused = 0, differing = 0;
  for (size_t i = 0; i < docs.size(); ++i) {
    auto ours = our_start_tags(docs[i]);
    if (!ours || theirs[i] == "!html5lib failed") {
      ++refused;
      continue;
    }
    ++compared;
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

}  // namespace
}  // namespace tavrel::html
