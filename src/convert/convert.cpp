// ConvertCommand::run: one whole conversion, step by step. Each step either
// completes or ends the run with its error; the output file is created only
// in the last step.
#include "convert/convert.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <set>
#include <string>

#include "base/ascii.h"
#include "base/byte_sink.h"
#include "base/path_quote.h"
#include "book/book_navigation.h"
#include "book/embedded_faces.h"
#include "book/epub_package.h"
#include "book/index_rewrite.h"
#include "book/package_metadata.h"
#include "book/reading_key.h"
#include "book/stylesheet_resources.h"
#include "calibre/calibre.h"
#include "calibre/progress_line.h"
#include "calibre/temporary_htmlz.h"
#include "css/font_stacks.h"
#include "css/rules.h"
#include "epub/repaired_copy.h"
#include "htmlz/htmlz_open.h"
#include "htmlz/required_members.h"
#include "output/color_scheme.h"
#include "output/fast_open.h"
#include "output/head.h"
#include "output/output_file.h"
#include "output/output_path.h"
#include "output/reader_script.h"
#include "output/reader_styles.h"
#include "output/small_screens.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/path_text.h"
#include "screening/mobi_language.h"
#include "screening/screening.h"

namespace tavrel {
namespace {

using screening::kFirstBlockSize;

// "-o NUL" is the explicit discard that Windows users write; any other name
// of a device (CON, AUX, COM1.html, ...) would send the book into it.
Status refuse_device_output(const std::filesystem::path& output_path,
                            const std::optional<std::filesystem::path>& given) {
  auto device = platform::reserved_device_name(output_path);
  if (!device) return {};
  if (given && equals_ignoring_case(platform::path_to_bytes(*given), "NUL")) return {};
  return fail(fmt::format(
      "output file {} is the Windows device {}, not a file; choose another output path with -o",
      quoted(output_path), *device));
}

Status refuse_input_as_output(const std::filesystem::path& output_path) {
  return fail(fmt::format("output file {} is the input file; choose another output path with -o",
                          quoted(output_path)));
}

Result<platform::InputFile> open_input(const std::filesystem::path& path) {
  auto file = platform::InputFile::open(path);
  if (!file)
    return fail(std::move(file.error()),
                "failed to open input file; are the path and permissions correct?");
  return file;
}

// The first block of the input, zero-filled past the file's end: read until
// it is full or the file ends, as a read may return less than it could.
Result<std::array<char, kFirstBlockSize>> read_first_block(platform::InputFile& file) {
  std::array<char, kFirstBlockSize> block{};
  std::size_t filled = 0;
  while (filled < block.size()) {
    auto n = file.read_some(std::span(block).subspan(filled));
    if (!n) return fail(std::move(n.error()), "failed to read input file");
    if (*n == 0) break;
    filled += *n;
  }
  return block;
}

// The archive that ebook-convert wrote, opened.
Result<htmlz::HtmlzFiles> open_converted_htmlz(const std::filesystem::path& path) {
  auto file = platform::InputFile::open(path);
  if (!file) {
    return fail(std::move(file.error()),
                fmt::format("ebook-convert succeeded, but the HTMLZ file at {} could not be opened",
                            quoted(path)));
  }
  return htmlz::open_htmlz_files(std::move(*file), path);
}

output::ColorSchemeInputs color_scheme_inputs(const ConvertCommand& c,
                                              std::string_view book_stylesheet) {
  return {
      .scheme = c.color_scheme,
      .book_stylesheet = book_stylesheet,
      .inside_bgcolor = c.page.inside_bgcolor_or_default(),
      .inside_bgcolor_is_default = !c.page.inside_bgcolor,
      .outside_bgcolor_is_default = !c.page.outside_bgcolor,
  };
}

// What --color-scheme, --fit-small-screens, --fast-open, --toc (when the
// book gets a list) and --reader add after the book stylesheet. With the
// reader the dark colours are a theme of their own (reader_page below).
std::string reader_styles(const ConvertCommand& c, std::string_view book_stylesheet,
                          bool with_contents) {
  const output::PageSettings& page = c.page;
  std::string out;
  if (!c.reader) out += output::color_scheme_stylesheet(color_scheme_inputs(c, book_stylesheet));
  if (c.fit_small_screens) out += output::small_screen_stylesheet(book_stylesheet, page);
  if (c.fast_open) out += output::fast_open_stylesheet();
  if (with_contents) out += book::contents_stylesheet();
  if (c.reader) out += output::reader_stylesheet(page);
  return out;
}

// With --reader, the dark theme's element and the script element; nothing
// without.
struct ReaderPage {
  std::string theme_element;
  std::string script;
};
ReaderPage reader_page(const ConvertCommand& c, std::string_view book_stylesheet,
                       std::string book_key) {
  if (!c.reader) return {};
  return {output::dark_theme_element(
              c.color_scheme, output::dark_stylesheet(color_scheme_inputs(c, book_stylesheet))),
          output::reader_script_element(book_key)};
}

}  // namespace

Status ConvertCommand::run() && {
  // Where the output goes; an existing file is replaced only with --force,
  // and the book itself never. "-o -" is standard output.
  const std::filesystem::path output_path =
      output::derive_output_path(ebook_path, this->output_path, remove_ebook_ext);
  const bool to_standard_output =
      this->output_path && platform::path_to_bytes(output_path) == output::kStandardOutputName;
  if (!to_standard_output) {
    if (Status refused = refuse_device_output(output_path, this->output_path); !refused)
      return refused;
    if (!force && platform::exists(output_path)) return output::refuse_existing_output(output_path);
    if (platform::same_file(output_path, ebook_path)) return refuse_input_as_output(output_path);
  }

  // The input, opened once. Its first block (and a MOBI file's records) are
  // screened: a PDF, a MOBI around a PDF and an output of this program are
  // refused. Its size goes into the header comment.
  auto input = open_input(ebook_path);
  if (!input) return fail(std::move(input.error()));
  auto first_block = read_first_block(*input);
  if (!first_block) return fail(std::move(first_block.error()));
  auto size = input->size();
  if (!size) return fail(std::move(size.error()), "failed to get metadata for input file");
  {
    screening::InputFileSource whole_input(*input, *size);
    if (auto refused = screening::screen_input(*first_block, whole_input, ebook_path); !refused)
      return fail(std::move(refused.error()));
  }

  // ebook-convert turns the book into the temporary HTMLZ, in a private folder
  // that goes with everything in it when the run ends, however it ends
  // (unless it is to be kept). Calibre's progress shows on a terminal while
  // it runs, unless --quiet.
  auto htmlz = calibre::TemporaryHtmlz::create(keep_temporary_htmlz);
  if (!htmlz) return fail(std::move(htmlz.error()));
  // An EPUB that Calibre would refuse, or read only in part, is given to it
  // as a repaired copy in the same private folder.
  const std::filesystem::path repaired_path = htmlz->companion("book.epub");
  auto repairs = epub::write_repaired_copy(ebook_path, repaired_path);
  if (!repairs) return fail(std::move(repairs.error()));
  calibre::ProgressLine progress(!quiet);
  auto calibre = calibre::run_ebook_convert(ebook_convert, *repairs ? repaired_path : ebook_path,
                                            htmlz->path(), progress.observer());
  progress.erase();
  if (!calibre) return fail(std::move(calibre.error()));

  // The archive, and its index.html, style.css and metadata.opf.
  auto files = open_converted_htmlz(htmlz->path());
  if (!files) return fail(std::move(files.error()));
  auto members = htmlz::load_required_members(*files);
  if (!members) return fail(std::move(members.error()));

  // The book's language and direction, which the HTMLZ does not keep, from
  // the input book itself: a MOBI's EXTH header or an EPUB's package. The
  // input is read as an archive from here on (when it is one), for its
  // package, its navigation and the fonts that Calibre leaves out.
  output::DocumentLanguage language;
  if (screening::is_mobi(*first_block)) {
    screening::InputFileSource whole_input(*input, *size);
    language = screening::mobi_language(whole_input);
  }
  book::InputBook input_book = book::InputBook::of(std::move(*input));
  const std::optional<book::EpubPackage> package = book::read_epub_package(input_book);
  if (package) language = book::epub_language(*package, input_book);

  // The cover image that metadata.opf names, if any.
  auto cover = book::load_cover(members->metadata_opf, *files);
  if (!cover) return fail(std::move(cover.error()));

  // What the header lists is known once every image reference has been
  // seen: a first pass over index.html sees them all (reading nothing), and
  // with --toc the headings, so the head can be built before the document,
  // which then streams into the output file and is never held whole. The
  // second pass runs while the output is written; the temporary HTMLZ goes
  // once it has ended, before the output takes its name. With --toc the list
  // is the book's own navigation where its targets can be found.
  std::optional<book::NavigationPlan> navigation;
  if (toc && package) navigation = book::plan_book_navigation(*package, input_book);
  auto plan = book::plan_index_rewrite(members->index_html, *files, *cover, toc,
                                       navigation ? &*navigation : nullptr);
  if (!plan) return fail(std::move(plan.error()));
  if (plan->contents) plan->contents->own_numbers_alone = reader;

  // style.css: its font stacks counted, then rewritten for reading. With
  // its fonts embedded, a stack that starts with a face the book ships stays
  // the book's.
  const css::FontStacks font_stacks = css::collect_font_stacks(members->style_css);
  const std::set<std::string> kept_families =
      inline_stylesheet_resources
          ? book::embedded_font_families(members->style_css, *files, input_book)
          : std::set<std::string>();
  const std::string stylesheet = css::rewrite_stylesheet(
      members->style_css,
      {.serif_and_sans_serif = replace_serif_and_sans_serif, .monospace = replace_monospace},
      font_stacks, kept_families);
  // Its images and fonts, planned after the line rules have seen it as the
  // book wrote it; they are embedded as the head is written. One budget
  // bounds the member bytes held for later references, in the stylesheet and
  // in the document.
  book::MemberBudget budget;
  book::StylesheetResources resources;
  if (inline_stylesheet_resources)
    resources = book::StylesheetResources::plan(stylesheet, *files, input_book, budget);

  // The head with the header comment; the reader's styles follow the book
  // stylesheet as the book wrote it, so that they hold none of its embedded
  // data.
  const bool with_contents = plan->contents && !plan->contents->empty();
  const std::string extra_styles = reader_styles(*this, stylesheet, with_contents);
  const ReaderPage reading_layer =
      reader_page(*this, stylesheet,
                  book::reading_key(package, members->metadata_opf,
                                    platform::path_to_utf8_lossy(ebook_path.filename()), *size));
  const output::HeadText head = output::assemble_head(output::HeadInputs{
      .ebook_path = ebook_path,
      .append_head = append_head,
      .text_fragments_polyfill = text_fragments_polyfill,
      .page = page,
      .input_size = *size,
      .calibre_stdout = calibre->stdout_bytes,
      .calibre_stderr = calibre->stderr_bytes,
      .metadata_opf = members->metadata_opf,
      .unreferenced = files->unreferenced(),
      .missing = files->missing(),
      .font_stacks = font_stacks,
      .reader_styles = extra_styles,
      .repairs = repairs->value_or(std::vector<std::string>()),
      .image_sizes = keep_image_sizes ? output::ImageSizes::Book : output::ImageSizes::Natural,
      .contents_note = with_contents ? book::contents_note(*plan->contents) : std::string(),
      .theme_element = reading_layer.theme_element,
      .reader_script = reading_layer.script,
  });
  const book::HeadWriter write_head = [&](ByteSink& out) -> Status {
    out.write(head.before_stylesheet);
    if (Status written = resources.write(stylesheet, out); !written) return written;
    out.write(head.after_stylesheet);
    return {};
  };

  // The document, the head put in by its rewrite, streams into the output. The temporary
  // HTMLZ is removed once the rewrite has read all it needs (the archive stays
  // open until the run ends), before the output takes its name.
  const output::DocumentWriter document = [&](ByteSink& out) -> Status {
    Status rewritten =
        book::write_index_html(members->index_html, *files, *cover, *plan, {write_head, language},
                               budget, out, {.max_threads = reading_threads});
    if (!rewritten) return rewritten;
    return htmlz->remove();
  };
  if (to_standard_output) return output::write_standard_output(document);
  return output::write_output(output_path, force, document);
}

}  // namespace tavrel
