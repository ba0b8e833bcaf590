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
#include "output/polyfill.h"
#include "output/sanitise.h"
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

// Only a book that Calibre was given a repaired copy of says so.
Section repairs(const HeadInputs& in) {
  if (in.repairs.empty()) return {};
  std::string lines;
  for (const std::string& repair : in.repairs) {
    if (!lines.empty()) lines += '\n';
    lines += repair;
  }
  return {counted("\n\trepaired for Calibre, in a copy that it converted", in.repairs.size()),
          list_body(lines, kTwoTabs)};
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

// The header comment's sections, in the order they are written.
constexpr Section (*kSections[])(const HeadInputs&) = {
    file_name, file_size,   repairs,  metadata,       discarded,
    missing,   font_stacks, contents, calibre_stderr, conversion_log,
};

}  // namespace

HeadText assemble_head(const HeadInputs& in) {
  std::array<Section, std::size(kSections)> sections;
  for (std::size_t i = 0; i < sections.size(); ++i) sections[i] = kSections[i](in);
  const std::string base = base_stylesheet(in.page, in.image_sizes);
  const std::string polyfill = polyfill_script(in.text_fragments_polyfill);

  HeadText head;
  std::string& out = head.before_stylesheet;
  std::size_t size = kCharsetDeclaration.size() + kHeaderCommentStart.size() + kVersion.size() +
                     kCommentEnd.size() + kSecurityPolicy.size() + kViewport.size() + base.size() +
                     2;
  for (const Section& section : sections) size += section.size();
  out.reserve(size);
  out += kCharsetDeclaration;
  out += kHeaderCommentStart;
  out += kVersion;
  for (const Section& section : sections) section.append_to(out);
  out += kCommentEnd;
  out += kSecurityPolicy;
  out += kViewport;
  out += base;
  out += "\n\n";

  std::string& after = head.after_stylesheet;
  after.reserve(style_text_size(in.reader_styles) + polyfill.size() + in.append_head.size() + 16);
  append_style_text(after, in.reader_styles);
  after += "\n</style>\n";
  after += polyfill;
  after += "\n";
  after += in.append_head;
  after += "\n";
  return head;
}

}  // namespace tavrel::output
