// ConvertCommand::run: one whole conversion, step by step. Each step either
// completes or ends the run with its error; the output file is created only
// in the last step.
#include <fmt/format.h>

#include <array>
#include <exception>
#include <optional>

#include "base/path_quote.h"
#include "book/index_rewrite.h"
#include "book/package_metadata.h"
#include "cli/options.h"
#include "css/font_stacks.h"
#include "css/rules.h"
#include "output/head.h"
#include "output/output_file.h"
#include "pipeline/calibre.h"
#include "pipeline/htmlz_open.h"
#include "pipeline/output_path.h"
#include "pipeline/required_members.h"
#include "pipeline/screening.h"
#include "platform/files.h"
#include "platform/interrupt.h"

namespace tavrel {
namespace {

using pipeline::kFirstBlockSize;

Status refuse_existing_output(const std::filesystem::path& output_path) {
  return fail(fmt::format("output file {} already exists; use tavrel -f if you want to overwrite",
                          quoted(output_path)));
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
  // 1, 2: the output path, and no overwriting without --force, nor ever of
  // the book itself.
  const std::filesystem::path output_path = pipeline::derive_output_path(*this);
  if (!force && platform::exists(output_path)) return refuse_existing_output(output_path);
  if (platform::same_file(output_path, ebook_path)) return refuse_input_as_output(output_path);

  // 3, 4: the first block of the input, screened.
  auto first_block = read_first_block(ebook_path);
  if (!first_block) return fail(std::move(first_block.error()));
  if (auto refused = pipeline::screen_input(*first_block, ebook_path); !refused)
    return fail(std::move(refused.error()));

  // 5, 6: where Calibre writes, and the input's size for the header.
  auto htmlz_path = pipeline::make_temporary_htmlz_path();
  if (!htmlz_path) return fail(std::move(htmlz_path.error()));
  const RemovedOnException temporary_htmlz(*htmlz_path, keep_temporary_htmlz);
  auto size = input_size(ebook_path);
  if (!size) return fail(std::move(size.error()));

  // 7: Calibre. From here until its removal, an interruption takes the
  // temporary HTMLZ along, unless it is to be kept.
  std::optional<platform::RemoveOnInterrupt> htmlz_guard;
  if (!keep_temporary_htmlz) htmlz_guard.emplace(*htmlz_path);
  auto calibre = pipeline::run_ebook_convert(ebook_convert, ebook_path, *htmlz_path);
  if (!calibre) return fail(std::move(calibre.error()));

  // 8, 9: the archive and its three required members.
  auto files = pipeline::open_htmlz_files(*htmlz_path);
  if (!files) return fail(std::move(files.error()));
  auto members = pipeline::load_required_members(*files);
  if (!members) return fail(std::move(members.error()));

  // 10: the cover named by metadata.opf.
  auto cover = book::load_cover(members->metadata_opf, *files);
  if (!cover) return fail(std::move(cover.error()));

  // 11 (first pass), 13, 14: what the header lists is known once every image
  // reference has been seen; with that, the head is built before the
  // document, which then streams into the output file behind it (so that no
  // buffer holds the whole output). The second pass of the rewrite runs
  // while the output is written; the temporary archive goes (12) once it has
  // ended, before the output takes its name.
  auto shared = pipeline::SharedHtmlzFiles(std::move(*files));
  auto counts = book::count_image_references(members->index_html, shared, cover->cover_href,
                                             cover->cover_bytes);
  if (!counts) return fail(std::move(counts.error()));

  const css::FontStacks font_stacks = css::collect_font_stacks(members->style_css);
  const std::string stylesheet = css::rewrite_stylesheet(members->style_css, *this, font_stacks);

  std::string head;
  {
    auto archive = shared.lock();
    head = output::assemble_head(output::HeadInputs{
        .options = *this,
        .input_size = *size,
        .calibre_stdout = calibre->stdout_bytes,
        .calibre_stderr = calibre->stderr_bytes,
        .metadata_opf = members->metadata_opf,
        .unreferenced = archive->unreferenced(),
        .missing = archive->missing(),
        .font_stacks = font_stacks,
        .book_stylesheet = stylesheet,
    });
  }

  bool rewrite_started = false;
  auto remove_temporary_htmlz = [&]() -> Status {
    if (keep_temporary_htmlz || !htmlz_guard) return {};
    if (auto removed = platform::remove_file(*htmlz_path); !removed)
      return fail(std::move(removed.error()),
                  fmt::format("failed to remove temporary HTMLZ file at {}", quoted(*htmlz_path)));
    htmlz_guard.reset();
    return {};
  };
  Status written = output::write_output(output_path, force, head, [&](ByteSink& out) -> Status {
    rewrite_started = true;
    Status status = book::write_index_html(members->index_html, shared, cover->cover_href,
                                           cover->cover_bytes, &*counts, out);
    if (!status) return status;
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
