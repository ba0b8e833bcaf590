#include "output/head.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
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

constexpr std::string_view kCommentEnd = "\n-->\n";

constexpr std::string_view kViewport =
    "\n<!-- viewport-fit=cover to prevent iOS Safari from applying the body background-color\n"
    "     to the \"safe area\": https://css-tricks.com/the-notch-and-css/ -->\n"
    "<meta name=\"viewport\" content=\"width=device-width, viewport-fit=cover\" />\n"
    "<meta name=\"referrer\" content=\"no-referrer\" />\n"
    "<style>\n";

// One section of the header comment: its heading, the program's own text
// with the section's counts, then its body, outside text made safe. A body
// that can be as large as what Calibre wrote (metadata.opf and Calibre's two
// streams) is a block, made safe as it is appended and measured before, so
// that the head is allocated once; the others are made safe when the section
// is built. A section without heading is left out.
struct Section {
  struct Block {
    std::string_view bytes;
    Redaction redaction = Redaction::None;
  };
  std::string heading;
  std::string body = {};
  std::optional<Block> block = {};

  std::size_t size() const {
    return heading.size() + body.size() +
           (block ? comment_block_size(block->bytes, block->redaction, kTwoTabs) : 0);
  }
  void append_to(std::string& out) const {
    out += heading;
    out += body;
    if (block) append_comment_block(out, block->bytes, block->redaction, kTwoTabs);
  }
};

// "TITLE (count: N):\n", the heading of a list.
std::string counted(std::string_view title, std::size_t count) {
  std::string heading(title);
  heading += " (count: ";
  heading += std::to_string(count);
  heading += "):\n";
  return heading;
}

// Outside lines as a list under its heading.
std::string list_body(std::string_view lines, std::string_view indent) {
  return indent_lines(break_comment_terminators(lines), indent);
}

// The entries sorted byte by byte (std::string compares as unsigned char)
// and joined by line feeds, none after the last.
template <class Strings>
std::string sorted_lines(const Strings& entries) {
  std::vector<std::string_view> sorted(entries.begin(), entries.end());
  std::sort(sorted.begin(), sorted.end());
  std::string out;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0) out += '\n';
    out += sorted[i];
  }
  return out;
}

Section file_name(const HeadInputs& in) {
  // What is not valid in the system's path encoding becomes U+FFFD.
  return {"\n\n\toriginal file name: ",
          break_comment_terminators(platform::path_to_utf8_lossy(in.ebook_path.filename()))};
}

Section file_size(const HeadInputs& in) {
  return {"\n\toriginal file size: " + std::to_string(in.input_size)};
}

// The lines in their order, joined by line feeds, none after the last.
std::string joined_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

// Only a book that Calibre was given a repaired copy of says so.
Section repairs(const HeadInputs& in) {
  if (in.repairs.empty()) return {};
  return {counted("\n\trepaired for Calibre, in a copy that it converted", in.repairs.size()),
          list_body(joined_lines(in.repairs), kTwoTabs)};
}

Section metadata(const HeadInputs& in) {
  return {std::string(kMetadataHeading), {}, Section::Block{in.metadata_opf}};
}

Section discarded(const HeadInputs& in) {
  return {counted(std::string(kDiscardedHeading) + " because they were not referenced by the HTML",
                  in.unreferenced.size()),
          list_body(sorted_lines(in.unreferenced), kTwoTabs) +
              "\n\tnote: if this is just one image, it is typically because Calibre erroneously "
              "duplicated the cover image."};
}

Section missing(const HeadInputs& in) {
  return {counted("\n\n\tfiles which were referenced but missing in the HTMLZ", in.missing.size()),
          list_body(sorted_lines(in.missing), kTwoTabs)};
}

// Only a book with members that could not be used says so.
Section left_out(const HeadInputs& in) {
  if (in.left_out.empty()) return {};
  return {
      counted("\n\n\tfiles of the input book which were left out because they could not be used",
              in.left_out.size()),
      list_body(joined_lines(in.left_out), kTwoTabs)};
}

// Every class in the same order, also those the book does not use.
Section font_stacks(const HeadInputs& in) {
  static constexpr std::pair<std::string_view, std::optional<css::FontClass>> kClasses[] = {
      {"unknown", std::nullopt},
      {"serif", css::FontClass::Serif},
      {"sans-serif", css::FontClass::SansSerif},
      {"monospace", css::FontClass::Monospace},
      {"fantasy", css::FontClass::Fantasy},
      {"cursive", css::FontClass::Cursive},
  };
  const std::set<std::string> absent;
  std::string body;
  for (const auto& [name, key] : kClasses) {
    const auto found = in.font_stacks.find(key);
    const std::set<std::string>& stacks = found == in.font_stacks.end() ? absent : found->second;
    body += counted(std::string("\n\t\t").append(name), stacks.size());
    body += list_body(sorted_lines(stacks), kThreeTabs);
  }
  return {"\n\n\tfont stacks:", std::move(body)};
}

// How many of each kind, and whether they were dropped or kept.
Section book_scripts(const HeadInputs& in) {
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
  const BookScripts& found = in.book_scripts;
  std::string heading = found.kept
                            ? "\n\n\tbook scripts, kept by --keep-book-scripts and allowed to run "
                              "by the security policy (count: "
                            : "\n\n\tbook scripts, dropped (count: ";
  heading += std::to_string(found.total());
  heading += "):";
  for (const Kind& kind : kKinds) {
    heading += "\n\t\t";
    heading += kind.name;
    heading += " (count: ";
    heading += std::to_string(found.*kind.count);
    heading += ")";
  }
  return {std::move(heading)};
}

Section contents(const HeadInputs& in) {
  if (in.contents_note.empty()) return {};
  return {"\n\n\ttable of contents: ", break_comment_terminators(in.contents_note)};
}

Section calibre_stderr(const HeadInputs& in) {
  // Every line feed of the stream ends one line of the block, and the indent
  // after the last one is a further line.
  const auto lines = std::count(in.calibre_stderr.begin(), in.calibre_stderr.end(), '\n') + 1;
  return {"\n\n\tcalibre stderr output (lines: " + std::to_string(lines) + "):\n",
          {},
          Section::Block{in.calibre_stderr}};
}

Section conversion_log(const HeadInputs& in) {
  return {"\n\n\tcalibre conversion log:\n",
          {},
          Section::Block{in.calibre_stdout, Redaction::ConversionLog}};
}

// What lets the page's scripts run: the program's own and the inline ones of
// the extra head by their hashes, the loader's address, or with the book's
// scripts kept every inline one.
std::string page_security_policy(const std::vector<PageScript>& scripts, const HeadInputs& in) {
  ScriptSources sources{.book_scripts = in.book_scripts.kept};
  const auto allow = [&sources](std::string_view text) {
    std::string hash = hash_source(text);
    if (std::find(sources.hashes.begin(), sources.hashes.end(), hash) == sources.hashes.end())
      sources.hashes.push_back(std::move(hash));
  };
  for (const PageScript& script : scripts) allow(script.text);
  for (const std::string& text : inline_scripts_of(in.append_head)) allow(text);
  if (in.text_fragments_polyfill == TextFragmentsPolyfill::Unpkg)
    sources.addresses.push_back(polyfill_address());
  return security_policy(sources);
}

// The header comment's sections, in the order they are written.
constexpr Section (*kSections[])(const HeadInputs&) = {
    file_name, file_size,   repairs,      metadata, discarded,      missing,
    left_out,  font_stacks, book_scripts, contents, calibre_stderr, conversion_log,
};

}  // namespace

HeadText assemble_head(const HeadInputs& in) {
  std::array<Section, std::size(kSections)> sections;
  for (std::size_t i = 0; i < sections.size(); ++i) sections[i] = kSections[i](in);
  const std::string base = base_stylesheet(in.page, in.image_sizes);
  // The program's scripts, in the order the head has them.
  std::vector<PageScript> scripts;
  if (auto polyfill = polyfill_script(in.text_fragments_polyfill)) scripts.push_back(*polyfill);
  if (!in.reader_script.empty())
    scripts.push_back({.text = std::string(in.reader_script), .module = false});
  std::size_t scripts_size = 0;
  for (const PageScript& script : scripts) scripts_size += script.text.size() + 64;
  const std::string policy = page_security_policy(scripts, in);

  HeadText head;
  std::string& out = head.before_stylesheet;
  std::size_t size = kCharsetDeclaration.size() + kHeaderCommentStart.size() + kVersion.size() +
                     kCommentEnd.size() + policy.size() + kViewport.size() + base.size() + 2;
  for (const Section& section : sections) size += section.size();
  out.reserve(size);
  out += kCharsetDeclaration;
  out += kHeaderCommentStart;
  out += kVersion;
  for (const Section& section : sections) section.append_to(out);
  out += kCommentEnd;
  out += policy;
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
