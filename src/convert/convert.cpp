// ConvertCommand::run: one whole conversion, step by step. Each step either
// completes or ends the run with its error; the output file is created only
// in the last step.
#include "convert/convert.h"

#include <fmt/format.h>

#include <array>
#include <exception>
#include <optional>

#include "base/byte_sink.h"
#include "base/path_quote.h"
#include "book/index_rewrite.h"
#include "book/package_metadata.h"
#include "book/stylesheet_resources.h"
#include "calibre/calibre.h"
#include "calibre/progress_line.h"
#include "css/font_stacks.h"
#include "css/rules.h"
#include "htmlz/htmlz_open.h"
#include "htmlz/required_members.h"
#include "output/color_scheme.h"
#include "output/head.h"
#include "output/output_file.h"
#include "output/output_path.h"
#include "output/small_screens.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "screening/screening.h"

namespace tavrel {
namespace {

using screening::kFirstBlockSize;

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

Result<std::array<char, kFirstBlockSize>> read_first_block(const std::filesystem::path& path) {
  auto file = open_input(path);
  if (!file) return fail(std::move(file.error()));
  std::array<char, kFirstBlockSize> block{};
  auto n = file->read_some(block);
  if (!n) return fail(std::move(n.error()), "failed to read input file");
  return block;
}

Result<std::uint64_t> input_size(const std::filesystem::path& path) {
  auto file = open_input(path);
  if (!file) return fail(std::move(file.error()));
  auto size = file->size();
  if (!size) return fail(std::move(size.error()), "failed to get metadata for input file");
  return *size;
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

// The ten settings of the base stylesheet, as views into the record.
output::PageSettings page_settings(const ConvertCommand& c) {
  return {
      .base_font_size = c.base_font_size,
      .base_font_family = c.base_font_family,
      .monospace_font_family = c.monospace_font_family,
      .min_font_size = c.min_font_size,
      .max_width = c.max_width,
      .min_line_height = c.min_line_height,
      .inside_margin_when_wide = c.inside_margin_when_wide,
      .inside_margin_when_narrow = c.inside_margin_when_narrow,
      .outside_bgcolor = c.outside_bgcolor,
      .inside_bgcolor = c.inside_bgcolor,
  };
}

// What --color-scheme and --fit-small-screens add after the book stylesheet.
std::string reader_styles(const ConvertCommand& c, std::string_view book_stylesheet,
                          const output::PageSettings& page) {
  const ConvertCommand defaults;
  std::string out = output::color_scheme_stylesheet({
      .scheme = c.color_scheme,
      .book_stylesheet = book_stylesheet,
      .inside_bgcolor = c.inside_bgcolor,
      .inside_bgcolor_is_default = c.inside_bgcolor == defaults.inside_bgcolor,
      .outside_bgcolor_is_default = c.outside_bgcolor == defaults.outside_bgcolor,
  });
  if (c.fit_small_screens) out += output::small_screen_stylesheet(book_stylesheet, page);
  return out;
}

// Removes the temporary HTMLZ when an exception (a failed allocation, which
// the entry reports) ends the run, unless it is to be kept.
class RemovedOnException {
 public:
  RemovedOnException(const std::filesystem::path& path, bool keep) : path_(path), keep_(keep) {}
  RemovedOnException(const RemovedOnException&) = delete;
  RemovedOnException& operator=(const RemovedOnException&) = delete;
  ~RemovedOnException() {
    if (keep_ || std::uncaught_exceptions() == exceptions_) return;
    try {
      (void)platform::remove_file(path_);
    } catch (...) {
      // Out of memory once more: the file stays, as after any other failure.
    }
  }

 private:
  const std::filesystem::path& path_;
  bool keep_;
  int exceptions_ = std::uncaught_exceptions();
};

}  // namespace

Status ConvertCommand::run() && {
  // Where the output goes; an existing file is replaced only with --force,
  // and the book itself never.
  const std::filesystem::path output_path =
      output::derive_output_path(ebook_path, this->output_path, remove_ebook_ext);
  if (!force && platform::exists(output_path)) return output::refuse_existing_output(output_path);
  if (platform::same_file(output_path, ebook_path)) return refuse_input_as_output(output_path);

  // The input's first block, refused when it is a PDF, a MOBI around a PDF
  // or an output of this program.
  auto first_block = read_first_block(ebook_path);
  if (!first_block) return fail(std::move(first_block.error()));
  if (auto refused = screening::screen_input(*first_block, ebook_path); !refused)
    return fail(std::move(refused.error()));

  // The temporary HTMLZ's name, and the input's size for the header comment.
  auto htmlz_path = calibre::make_temporary_htmlz_path();
  if (!htmlz_path) return fail(std::move(htmlz_path.error()));
  const RemovedOnException temporary_htmlz(*htmlz_path, keep_temporary_htmlz);
  auto size = input_size(ebook_path);
  if (!size) return fail(std::move(size.error()));

  // ebook-convert turns the book into the temporary HTMLZ. From here until
  // its removal, an interruption takes the file along, unless it is to be
  // kept.
  std::optional<platform::RemoveOnInterrupt> htmlz_guard;
  if (!keep_temporary_htmlz) htmlz_guard.emplace(*htmlz_path);
  // Calibre's progress shows on a terminal while it runs, unless --quiet.
  calibre::ProgressLine progress(!quiet);
  auto calibre =
      calibre::run_ebook_convert(ebook_convert, ebook_path, *htmlz_path, progress.observer());
  progress.erase();
  if (!calibre) return fail(std::move(calibre.error()));

  // The archive, and its index.html, style.css and metadata.opf.
  auto files = open_converted_htmlz(*htmlz_path);
  if (!files) return fail(std::move(files.error()));
  auto members = htmlz::load_required_members(*files);
  if (!members) return fail(std::move(members.error()));

  // The cover image that metadata.opf names, if any.
  auto cover = book::load_cover(members->metadata_opf, *files);
  if (!cover) return fail(std::move(cover.error()));

  // What the header lists is known once every image reference has been
  // seen: a first pass over index.html sees them all (reading nothing), and
  // with --toc the headings, so the head can be built before the document,
  // which then streams into the output file and is never held whole. The
  // second pass runs while the output is written; the temporary HTMLZ goes
  // once it has ended, before the output takes its name.
  auto plan = book::plan_index_rewrite(members->index_html, *files, *cover, toc);
  if (!plan) return fail(std::move(plan.error()));

  // style.css: its font stacks counted, then rewritten for reading.
  const css::FontStacks font_stacks = css::collect_font_stacks(members->style_css);
  std::string stylesheet = css::rewrite_stylesheet(
      members->style_css,
      {.serif_and_sans_serif = replace_serif_and_sans_serif, .monospace = replace_monospace},
      font_stacks);
  // Its images and fonts embedded, after the line rules have seen it as the
  // book wrote it.
  if (inline_stylesheet_resources) {
    book::InputBook input_book = book::InputBook::at(ebook_path);
    auto inlined = book::inline_stylesheet_resources(stylesheet, *files, input_book);
    if (!inlined) return fail(std::move(inlined.error()));
    stylesheet = std::move(*inlined);
  }

  // The head with the header comment, then the output file.
  const output::PageSettings page = page_settings(*this);
  const std::string extra_styles = reader_styles(*this, stylesheet, page);
  const std::string head = output::assemble_head(output::HeadInputs{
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
      .book_stylesheet = stylesheet,
      .reader_styles = extra_styles,
  });

  // The temporary HTMLZ is removed (the archive stays open until the run
  // ends).
  auto remove_temporary_htmlz = [&]() -> Status {
    if (keep_temporary_htmlz || !htmlz_guard) return {};
    if (auto removed = platform::remove_file(*htmlz_path); !removed)
      return fail(std::move(removed.error()),
                  fmt::format("failed to remove temporary HTMLZ file at {}", quoted(*htmlz_path)));
    htmlz_guard.reset();
    return {};
  };
  bool rewrite_started = false;
  Status written = output::write_output(output_path, force, [&](ByteSink& out) -> Status {
    rewrite_started = true;
    Status rewritten =
        book::write_index_html(members->index_html, *files, *cover, *plan, head, out);
    if (!rewritten) return rewritten;
    return remove_temporary_htmlz();
  });
  // The output could not be opened, so the rewrite never ran: the archive
  // goes all the same, as it would have before the output was opened.
  if (!written && !rewrite_started) {
    if (Status removed = remove_temporary_htmlz(); !removed) return removed;
  }
  return written;
}

}  // namespace tavrel
