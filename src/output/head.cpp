#include "output/head.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "base/version.h"
#include "output/base_stylesheet.h"
#include "output/format.h"
#include "output/page_scripts.h"
#include "output/polyfill.h"
#include "output/sanitise.h"
#include "output/security_policy.h"
#include "platform/path_text.h"

namespace tavrel::output {
namespace {

constexpr std::string_view kTwoTabs = "\t\t";
constexpr std::string_view kThreeTabs = "\t\t\t";

constexpr std::string_view kViewport =
    "\n<!-- viewport-fit=cover to prevent iOS Safari from applying the body background-color\n"
    "     to the \"safe area\": https://css-tricks.com/the-notch-and-css/ -->\n"
    "<meta name=\"viewport\" content=\"width=device-width, viewport-fit=cover\" />\n"
    "<meta name=\"referrer\" content=\"no-referrer\" />\n"
    "<style>\n";

// The entries sorted byte by byte (std::string compares as unsigned char)
// and joined by line feeds, none after the last.
template <class Strings>
std::string list_text(const Strings& entries) {
  std::vector<std::string_view> sorted(entries.begin(), entries.end());
  std::sort(sorted.begin(), sorted.end());
  std::string out;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0) out += '\n';
    out += sorted[i];
  }
  return out;
}

// The header's section on the book's scripts: how many of each kind, and
// whether they were dropped or kept.
std::string book_scripts_section(const BookScripts& found) {
  struct Kind {
    std::string_view name;
    std::size_t BookScripts::*count;
  };
  static constexpr Kind kKinds[] = {
      {"script elements", &BookScripts::script_elements},
      {"event handler attributes", &BookScripts::event_handlers},
      {"javascript: URLs", &BookScripts::script_urls},
      {"srcdoc documents", &BookScripts::srcdoc_documents},
      {"refresh declarations", &BookScripts::refreshes},
      {"embedded script documents", &BookScripts::embedded_documents},
  };
  std::string out = found.kept
                        ? "\n\n\tbook scripts, kept by --keep-book-scripts and allowed to run "
                          "by the security policy (count: "
                        : "\n\n\tbook scripts, dropped (count: ";
  out += std::to_string(found.total());
  out += "):";
  for (const Kind& kind : kKinds) {
    out += "\n\t\t";
    out += kind.name;
    out += " (count: ";
    out += std::to_string(found.*kind.count);
    out += ")";
  }
  return out;
}

// What lets the page's scripts run: the program's own and the inline ones of
// the extra head by their hashes, the loader's address, or with the book's
// scripts kept every inline one.
std::string page_security_policy(const std::vector<PageScript>& scripts, const HeadInputs& in) {
  ScriptSources sources{.book_scripts = in.book_scripts.kept};
  std::vector<std::string> texts;
  for (const PageScript& script : scripts) texts.push_back(script.text);
  for (std::string& text : inline_scripts_of(in.append_head)) texts.push_back(std::move(text));
  for (const std::string& text : texts) {
    std::string hash = hash_source(text);
    if (std::find(sources.hashes.begin(), sources.hashes.end(), hash) == sources.hashes.end())
      sources.hashes.push_back(std::move(hash));
  }
  if (in.text_fragments_polyfill == TextFragmentsPolyfill::Unpkg)
    sources.addresses.push_back(polyfill_address());
  return security_policy(sources);
}

// A section that only some books have: the heading, its count, then the
// lines in their order, as the other lists.
void append_lines(std::string& out, std::string_view heading,
                  const std::vector<std::string>& lines) {
  out += heading;
  out += " (count: ";
  out += std::to_string(lines.size());
  out += "):\n";
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  out += indent_lines(break_comment_terminators(text), kTwoTabs);
}

// The UTF-8 text of the input's file name; what is not valid in the system's
// path encoding becomes U+FFFD.
std::string file_name_text(const std::filesystem::path& ebook_path) {
  return platform::path_to_utf8_lossy(ebook_path.filename());
}

}  // namespace

HeadText assemble_head(const HeadInputs& in) {
  const std::string file_name = break_comment_terminators(file_name_text(in.ebook_path));
  const std::string discarded =
      indent_lines(break_comment_terminators(list_text(in.unreferenced)), kTwoTabs);
  const std::string missing =
      indent_lines(break_comment_terminators(list_text(in.missing)), kTwoTabs);

  struct StackClass {
    std::string_view heading;
    std::optional<css::FontClass> key;
  };
  static constexpr std::array<StackClass, 6> kStackClasses = {{
      {"\n\n\tfont stacks:\n\t\tunknown (count: ", std::nullopt},
      {"\n\t\tserif (count: ", css::FontClass::Serif},
      {"\n\t\tsans-serif (count: ", css::FontClass::SansSerif},
      {"\n\t\tmonospace (count: ", css::FontClass::Monospace},
      {"\n\t\tfantasy (count: ", css::FontClass::Fantasy},
      {"\n\t\tcursive (count: ", css::FontClass::Cursive},
  }};
  struct StackBlock {
    std::size_t count;
    std::string block;
  };
  const std::set<std::string> absent;
  std::array<StackBlock, kStackClasses.size()> stacks;
  for (std::size_t i = 0; i < kStackClasses.size(); ++i) {
    const auto found = in.font_stacks.find(kStackClasses[i].key);
    const std::set<std::string>& entries = found == in.font_stacks.end() ? absent : found->second;
    stacks[i] = {entries.size(),
                 indent_lines(break_comment_terminators(list_text(entries)), kThreeTabs)};
  }

  // The three texts that can be as large as what Calibre wrote go straight
  // into the head; their sizes are measured first so that it is allocated once.
  const std::size_t metadata_size = comment_block_size(in.metadata_opf, Redaction::None, kTwoTabs);
  const std::size_t stderr_size = comment_block_size(in.calibre_stderr, Redaction::None, kTwoTabs);
  const std::size_t log_size =
      comment_block_size(in.calibre_stdout, Redaction::ConversionLog, kTwoTabs);
  // Every line feed of the stream ends one line of the block, and the indent
  // after the last one is a further line.
  const std::size_t stderr_lines = static_cast<std::size_t>(std::count(
                                       in.calibre_stderr.begin(), in.calibre_stderr.end(), '\n')) +
                                   1;
  const std::string base = base_stylesheet(in.page, in.image_sizes);
  // The program's scripts, in the order the head has them.
  std::vector<PageScript> scripts;
  if (auto polyfill = polyfill_script(in.text_fragments_polyfill)) scripts.push_back(*polyfill);
  if (!in.reader_script.empty())
    scripts.push_back({.text = std::string(in.reader_script), .module = false});
  std::size_t scripts_size = 0;
  for (const PageScript& script : scripts) scripts_size += script.text.size() + 64;

  std::size_t size = 2048 + file_name.size() + metadata_size + discarded.size() + missing.size() +
                     stderr_size + log_size + base.size() + in.contents_note.size();
  for (const StackBlock& stack : stacks) size += stack.block.size();

  HeadText head;
  std::string& out = head.before_stylesheet;
  out.reserve(size);
  out += kCharsetDeclaration;
  out += kHeaderCommentStart;
  out += kVersion;
  out += "\n\n\toriginal file name: ";
  out += file_name;
  out += "\n\toriginal file size: ";
  out += std::to_string(in.input_size);
  // Only a book that Calibre was given a repaired copy of says so.
  if (!in.repairs.empty())
    append_lines(out, "\n\trepaired for Calibre, in a copy that it converted", in.repairs);
  out += kMetadataHeading;
  append_comment_block(out, in.metadata_opf, Redaction::None, kTwoTabs);
  out += kDiscardedHeading;
  out += " because they were not referenced by the HTML (count: ";
  out += std::to_string(in.unreferenced.size());
  out += "):\n";
  out += discarded;
  out +=
      "\n\tnote: if this is just one image, it is typically because Calibre erroneously "
      "duplicated the cover image.\n\n\tfiles which were referenced but missing in the HTMLZ "
      "(count: ";
  out += std::to_string(in.missing.size());
  out += "):\n";
  out += missing;
  // Only a book with members that could not be used says so.
  if (!in.left_out.empty()) {
    append_lines(out,
                 "\n\n\tfiles of the input book which were left out because they could not be used",
                 in.left_out);
  }
  for (std::size_t i = 0; i < kStackClasses.size(); ++i) {
    out += kStackClasses[i].heading;
    out += std::to_string(stacks[i].count);
    out += "):\n";
    out += stacks[i].block;
  }
  out += book_scripts_section(in.book_scripts);
  if (!in.contents_note.empty()) {
    out += "\n\n\ttable of contents: ";
    out += break_comment_terminators(in.contents_note);
  }
  out += "\n\n\tcalibre stderr output (lines: ";
  out += std::to_string(stderr_lines);
  out += "):\n";
  append_comment_block(out, in.calibre_stderr, Redaction::None, kTwoTabs);
  out += "\n\n\tcalibre conversion log:\n";
  append_comment_block(out, in.calibre_stdout, Redaction::ConversionLog, kTwoTabs);
  out += "\n-->\n";
  out += page_security_policy(scripts, in);
  out += kViewport;
  out += base;
  out += "\n\n";

  std::string& after = head.after_stylesheet;
  after.reserve(style_text_size(in.reader_styles) + in.theme_element.size() + scripts_size +
                in.append_head.size() + 16);
  append_style_text(after, in.reader_styles);
  after += "\n</style>\n";
  after += in.theme_element;
  for (const PageScript& script : scripts) after += script_element(script);
  after += "\n";
  after += in.append_head;
  after += "\n";
  return head;
}

}  // namespace tavrel::output
