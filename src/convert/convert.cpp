// ConvertCommand::run: one whole conversion, step by step. Each step either
// completes or ends the run with its error; the output file is created only
// in the last step.
#include "convert/convert.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/htmlz_files.h"
#include "archive/htmlz_open.h"
#include "archive/index_html.h"
#include "archive/required_members.h"
#include "base/ascii.h"
#include "base/byte_sink.h"
#include "base/path_quote.h"
#include "budget/member_budget.h"
#include "calibre/calibre.h"
#include "calibre/progress_line.h"
#include "calibre/temporary_htmlz.h"
#include "contents/book_navigation.h"
#include "css/font_stacks.h"
#include "css/rules.h"
#include "css/stylesheet_text.h"
#include "html/rewriter.h"
#include "input/epub_package.h"
#include "input/input_book.h"
#include "input/member_encryption.h"
#include "input/reading_key.h"
#include "input/repaired_copy.h"
#include "input/unpacked_epub.h"
#include "output/color_scheme.h"
#include "output/fast_open.h"
#include "output/head.h"
#include "output/output_file.h"
#include "output/output_path.h"
#include "output/reader_script.h"
#include "output/reader_styles.h"
#include "output/small_screens.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path_text.h"
#include "resources/embedded_faces.h"
#include "resources/stylesheet_resources.h"
#include "rewrite/cover.h"
#include "rewrite/index_rewrite.h"
#include "screening/book_format.h"
#include "screening/mobi_language.h"
#include "screening/screening.h"

namespace tavrel {
namespace {

using screening::kFirstBlockSize;
using FirstBlock = std::array<char, kFirstBlockSize>;

// Where the output goes: a file, or standard output for "-o -".
struct OutputTarget {
  std::filesystem::path path;
  bool to_standard_output = false;
};

// The input, opened once for the whole run, and its first block.
struct ScreenedInput {
  input::InputBook book;
  FirstBlock first_block{};
};

// What Calibre made of the book, and the private folder it is in, which goes
// when the run ends.
struct CalibreRun {
  calibre::TemporaryHtmlz htmlz;
  calibre::CalibreOutput output;
  std::vector<std::string> repairs;  // of the copy it converted, if any
};

// The HTMLZ, opened and its required members read.
struct OpenHtmlz {
  archive::HtmlzFiles files;
  archive::RequiredMembers members;
  rewrite::Cover cover;
};

// What the input book says of itself that the HTMLZ does not keep.
struct BookFacts {
  input::DocumentLanguage language;
  std::optional<contents::NavigationPlan> navigation;  // with --toc, the book's own
  input::MemberEncryption encryption;                  // of an EPUB's fonts
  std::vector<input::BookIdentifier> identifiers;      // an EPUB's own
};

// Everything the output is written from but the document's own bytes. The
// stylesheet's resources keep references to the archives and the budget.
struct DocumentPlan {
  rewrite::RewritePlan rewrite;
  std::string stylesheet;
  resources::StylesheetResources resources;
  output::HeadText head;
};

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

// An existing file is replaced only with --force, and the book itself never.
Result<OutputTarget> check_output_path(const ConvertCommand& c) {
  OutputTarget target{
      .path = output::derive_output_path(c.ebook_path, c.output_path, c.remove_ebook_ext)};
  target.to_standard_output =
      c.output_path && platform::path_to_bytes(target.path) == output::kStandardOutputName;
  if (target.to_standard_output) return target;
  if (Status refused = refuse_device_output(target.path, c.output_path); !refused)
    return fail(std::move(refused.error()));
  if (!c.force && platform::exists(target.path)) return output::refuse_existing_output(target.path);
  if (platform::same_file(target.path, c.ebook_path)) {
    return fail(fmt::format("output file {} is the input file; choose another output path with -o",
                            quoted(target.path)));
  }
  return target;
}

// The folder of the book under the names Calibre reads.
constexpr std::string_view kInputFolder = "input";

// The file that holds the book: the book itself, or for a folder (an
// unpacked EPUB) the EPUB packed from it in the private folder.
Result<std::filesystem::path> book_file(const std::filesystem::path& ebook_path,
                                        calibre::TemporaryHtmlz& htmlz) {
  auto status = platform::file_status(ebook_path);
  if (!status || status->kind != platform::FileKind::Directory) return ebook_path;
  auto folder = htmlz.companion_folder(kInputFolder);
  if (!folder) return fail(std::move(folder.error()));
  std::string name = platform::path_to_bytes(ebook_path.filename());
  if (!ascii_lower(name).ends_with(".epub")) name += ".epub";
  const std::filesystem::path packed = *folder / platform::path_from_bytes(name);
  if (Status made = input::pack_unpacked_epub(ebook_path, packed); !made)
    return fail(std::move(made.error()));
  return packed;
}

// The input, opened once; its first block (and a MOBI file's records) are
// screened: a PDF, a MOBI around a PDF and an output of this program are
// refused. The messages name `ebook_path`, the book as given.
Result<ScreenedInput> open_and_screen(const std::filesystem::path& book_path,
                                      const std::filesystem::path& ebook_path) {
  auto book = input::InputBook::open(book_path);
  if (!book) return fail(std::move(book.error()));
  ScreenedInput in{.book = std::move(*book)};
  // Zero-filled past the file's end.
  auto read = in.book.file()->read_at(0, in.first_block);
  if (!read) return fail(std::move(read.error()), "failed to read input file");
  screening::InputFileSource whole_input(*in.book.file(), in.book.size());
  if (auto refused = screening::screen_input(in.first_block, whole_input, ebook_path); !refused)
    return fail(std::move(refused.error()));
  return in;
}

// The book as Calibre is to read it: under a name with the extension of its
// format when it has none and its first block says which (a link to it, or
// a copy, in the private folder).
Result<std::filesystem::path> named_for_calibre(const std::filesystem::path& book,
                                                const FirstBlock& first_block,
                                                calibre::TemporaryHtmlz& htmlz) {
  const std::string name = platform::path_to_bytes(book.filename());
  if (screening::has_extension(name)) return book;
  const auto extension = screening::extension_from_content(first_block);
  if (!extension) return book;
  auto folder = htmlz.companion_folder(kInputFolder);
  if (!folder) return fail(std::move(folder.error()));
  const std::filesystem::path named =
      *folder / platform::path_from_bytes(fmt::format("{}.{}", name, *extension));
  if (Status linked = platform::link_or_copy(book, named); !linked) {
    return fail(std::move(linked.error()),
                fmt::format("failed to give the book the name {} with the extension Calibre needs",
                            quoted(named)));
  }
  return named;
}

// ebook-convert turns the book (or the repaired copy of an EPUB that it would
// refuse or read only in part) into the temporary HTMLZ, in the private
// folder, where it keeps its own temporary files too. Calibre tells a format
// by the extension alone: a book without one whose content says what it is
// goes to it under a name that has one. Calibre's progress shows on a
// terminal while it runs, unless --quiet.
Result<CalibreRun> convert_with_calibre(const ConvertCommand& c, calibre::TemporaryHtmlz htmlz,
                                        const std::filesystem::path& book_path, ScreenedInput& in) {
  auto named = named_for_calibre(book_path, in.first_block, htmlz);
  if (!named) return fail(std::move(named.error()));
  const std::filesystem::path repaired_path = htmlz.companion("book.epub");
  auto repairs = input::write_repaired_copy(*named, in.book, repaired_path);
  if (!repairs) return fail(std::move(repairs.error()));
  auto calibre_temporary = htmlz.companion_folder("calibre");
  if (!calibre_temporary) return fail(std::move(calibre_temporary.error()));
  calibre::ProgressLine progress(!c.quiet);
  auto output =
      calibre::run_ebook_convert(c.ebook_convert, *repairs ? repaired_path : *named, htmlz.path(),
                                 progress.observer(), in.book.size(), *calibre_temporary);
  progress.erase();
  if (!output) return fail(std::move(output.error()));
  return CalibreRun{.htmlz = std::move(htmlz),
                    .output = std::move(*output),
                    .repairs = repairs->value_or(std::vector<std::string>())};
}

// The archive that ebook-convert wrote, its index.html, style.css (as CSS
// reads it: no byte-order mark, line feeds only) and metadata.opf, and the
// cover that metadata.opf names. An index.html larger than the member budget
// is inflated into a file of the private folder and mapped, so that it
// costs no more memory than the members do.
Result<OpenHtmlz> open_htmlz(calibre::TemporaryHtmlz& htmlz) {
  const std::filesystem::path& path = htmlz.path();
  // A file that goes at the end lets each member's storage go once the
  // document is done with it.
  auto file =
      htmlz.kept() ? platform::InputFile::open(path) : platform::InputFile::open_to_discard(path);
  if (!file) {
    return fail(std::move(file.error()),
                fmt::format("ebook-convert succeeded, but the HTMLZ file at {} could not be opened",
                            quoted(path)));
  }
  auto files = archive::open_htmlz_files(std::move(*file), path);
  if (!files) return fail(std::move(files.error()));
  auto members = archive::load_required_members(
      *files, archive::LargeIndexHtml{.file = htmlz.companion("index.html"),
                                      .held_up_to = budget::MemberBudget::kDefaultBytes});
  if (!members) return fail(std::move(members.error()));
  members->style_css = css::stylesheet_text(std::move(members->style_css));
  auto cover = rewrite::load_cover(members->metadata_opf, *files);
  if (!cover) return fail(std::move(cover.error()));
  return OpenHtmlz{std::move(*files), std::move(*members), std::move(*cover)};
}

// The book's language and direction, which the HTMLZ does not keep, from the
// input book itself: a MOBI's EXTH header or an EPUB's package and pages;
// what an EPUB's encryption.xml says of its fonts; with --toc, the EPUB's
// own navigation.
Result<BookFacts> read_book_facts(ScreenedInput& in, bool toc) {
  BookFacts facts;
  if (screening::is_mobi(in.first_block)) {
    screening::InputFileSource whole_input(*in.book.file(), in.book.size());
    facts.language = screening::mobi_language(whole_input);
  }
  auto package = input::read_epub_package(in.book);
  if (!package) return fail(std::move(package.error()));
  if (*package) {
    facts.language = input::epub_language(**package, in.book);
    facts.encryption = input::MemberEncryption::read(in.book, **package);
    facts.identifiers = (*package)->identifiers;
    if (toc) facts.navigation = contents::plan_book_navigation(**package, in.book);
  }
  return facts;
}

// Where a pass lets go of what it has read of a mapped index.html, one for
// each pass; none for one held in memory, whose passes then do nothing more.
html::InputRelease index_release(const archive::IndexHtml& index_html) {
  if (!index_html.mapped()) return {};
  return {.before = [&index_html, last = std::size_t{0}](std::size_t offset) mutable {
    index_html.release(last, offset);
    last = offset;
  }};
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
  if (with_contents) out += contents::contents_stylesheet();
  if (c.reader) out += output::reader_stylesheet(page);
  return out;
}

// With --reader, the dark theme's element and the script, which names the
// book by its key; nothing without.
struct ReaderPage {
  std::string theme_element;
  std::string script;
};
ReaderPage reader_page(const ConvertCommand& c, std::string_view book_stylesheet,
                       const std::string& book_key) {
  if (!c.reader) return {};
  return {output::dark_theme_element(
              c.color_scheme, output::dark_stylesheet(color_scheme_inputs(c, book_stylesheet))),
          output::reader_script_text(book_key)};
}

// What the header lists is known once every image reference has been seen:
// a first pass over index.html sees them all (reading nothing), and with
// --toc the headings, so that the head can be built before the document,
// which then streams into the output and is never held whole. style.css is
// rewritten for reading (with its fonts embedded, a stack that starts with a
// face the book ships stays the book's), its own resources planned, and the
// head built with the reader's styles, which follow the book stylesheet as
// the book wrote it, without its embedded data.
// One budget bounds the member bytes held for later references, in the
// stylesheet and in the document.
Result<DocumentPlan> plan_document(const ConvertCommand& c, CalibreRun& calibre, OpenHtmlz& htmlz,
                                   input::InputBook& book, const BookFacts& facts,
                                   budget::MemberBudget& budget) {
  // The book's scripts are counted there too, to be dropped unless kept.
  auto rewrite =
      rewrite::plan_index_rewrite(htmlz.members.index_html.text(), htmlz.files, htmlz.cover, c.toc,
                                  facts.navigation ? &*facts.navigation : nullptr,
                                  c.keep_book_scripts, index_release(htmlz.members.index_html));
  if (!rewrite) return fail(std::move(rewrite.error()));
  if (rewrite->contents) rewrite->contents->own_numbers_alone = c.reader;
  const std::string_view style_css = htmlz.members.style_css;
  const css::FontStacks font_stacks = css::collect_font_stacks(style_css);
  const std::set<std::string> kept_families =
      c.inline_stylesheet_resources
          ? resources::embedded_font_families(style_css, htmlz.files, book, facts.encryption)
          : std::set<std::string>();
  DocumentPlan plan{.rewrite = std::move(*rewrite),
                    .stylesheet = css::rewrite_stylesheet(
                        style_css,
                        {.serif_and_sans_serif = c.replace_serif_and_sans_serif,
                         .monospace = c.replace_monospace},
                        font_stacks, kept_families,
                        {.line_height = c.page.min_line_height, .font_size = c.page.min_font_size}),
                    .resources = {},
                    .head = {}};
  plan.resources = resources::StylesheetResources::plan(
      plan.stylesheet, htmlz.files, book, budget,
      {.fonts = c.inline_stylesheet_resources, .encryption = &facts.encryption});
  const auto& toc = plan.rewrite.contents;
  const bool with_contents = toc && !toc->empty();
  const std::string extra_styles = reader_styles(c, plan.stylesheet, with_contents);
  const ReaderPage reading_layer =
      c.reader
          ? reader_page(c, plan.stylesheet,
                        input::reading_key(facts.identifiers, htmlz.members.metadata_opf,
                                           platform::path_to_utf8_lossy(c.ebook_path.filename()),
                                           book.size()))
          : ReaderPage{};
  plan.head = output::assemble_head(output::HeadInputs{
      .ebook_path = c.ebook_path,
      .append_head = c.append_head,
      .text_fragments_polyfill = c.text_fragments_polyfill,
      .page = c.page,
      .input_size = book.size(),
      .calibre_stdout = calibre.output.stdout_bytes,
      .calibre_stderr = calibre.output.stderr_bytes,
      .metadata_opf = htmlz.members.metadata_opf,
      .unreferenced = htmlz.files.unreferenced(),
      .missing = htmlz.files.missing(),
      .font_stacks = font_stacks,
      .reader_styles = extra_styles,
      .repairs = calibre.repairs,
      .left_out = plan.resources.left_out(),
      .image_sizes = c.keep_image_sizes ? output::ImageSizes::Book : output::ImageSizes::Natural,
      .contents_note = with_contents ? contents::contents_note(*toc) : std::string(),
      .book_scripts = plan.rewrite.scripts,
      .theme_element = reading_layer.theme_element,
      .reader_script = reading_layer.script,
  });
  return plan;
}

// The document, the head put in by its rewrite, streams into the output. The
// temporary HTMLZ is removed once the rewrite has read all it needs (the
// archive stays open until the run ends), before the output takes its name.
Status write_document(const ConvertCommand& c, const OutputTarget& target, CalibreRun& calibre,
                      OpenHtmlz& htmlz, const input::DocumentLanguage& language, DocumentPlan& plan,
                      budget::MemberBudget& budget) {
  const rewrite::HeadWriter write_head = [&](ByteSink& out) -> Status {
    out.write(plan.head.before_stylesheet);
    if (Status written = plan.resources.write(plan.stylesheet, out); !written) return written;
    out.write(plan.head.after_stylesheet);
    return {};
  };
  const output::DocumentWriter document = [&](ByteSink& out) -> Status {
    Status rewritten = rewrite::write_index_html(htmlz.members.index_html.text(), htmlz.files,
                                                 htmlz.cover, plan.rewrite, {write_head, language},
                                                 budget, out, {.max_threads = c.reading_threads},
                                                 index_release(htmlz.members.index_html));
    if (!rewritten) return rewritten;
    return calibre.htmlz.remove();
  };
  if (target.to_standard_output) return output::write_standard_output(document);
  return output::write_output(target.path, c.force, document);
}

}  // namespace

Status ConvertCommand::run() && {
  auto target = check_output_path(*this);
  if (!target) return fail(std::move(target.error()));
  // The private folder first: a book that is a folder is packed into it.
  auto folder = calibre::TemporaryHtmlz::create(keep_temporary_htmlz);
  if (!folder) return fail(std::move(folder.error()));
  auto book = book_file(ebook_path, *folder);
  if (!book) return fail(std::move(book.error()));
  auto input = open_and_screen(*book, ebook_path);
  if (!input) return fail(std::move(input.error()));
  auto calibre = convert_with_calibre(*this, std::move(*folder), *book, *input);
  if (!calibre) return fail(std::move(calibre.error()));
  auto htmlz = open_htmlz(calibre->htmlz);
  if (!htmlz) return fail(std::move(htmlz.error()));
  auto facts = read_book_facts(*input, toc);
  if (!facts) return fail(std::move(facts.error()));
  budget::MemberBudget budget;
  auto plan = plan_document(*this, *calibre, *htmlz, input->book, *facts, budget);
  if (!plan) return fail(std::move(plan.error()));
  return write_document(*this, *target, *calibre, *htmlz, facts->language, *plan, budget);
}

}  // namespace tavrel
