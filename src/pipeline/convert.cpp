// ConvertCommand::run: one whole conversion, step by step. Each step either
// completes or ends the run with its error; the output file is created only
// in the last step.
#include <array>

#include <fmt/format.h>

#include "base/path_quote.h"
#include "cli/options.h"
#include "pipeline/output_path.h"
#include "platform/files.h"

namespace tavrel {
namespace {

constexpr std::size_t kFirstBlockSize = 4096;

Status refuse_existing_output(const std::filesystem::path& output_path) {
  return fail(fmt::format("output file {} already exists; use tavrel -f if you want to overwrite",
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

}  // namespace

Status ConvertCommand::run() && {
  // 1, 2: the output path, and no overwriting without --force.
  const std::filesystem::path output_path = pipeline::derive_output_path(*this);
  if (!force && platform::exists(output_path)) return refuse_existing_output(output_path);

  // 3, 4: the first block of the input, screened.
  auto first_block = read_first_block(ebook_path);
  if (!first_block) return fail(std::move(first_block.error()));

  // 6: the input's size, for the header.
  auto size = input_size(ebook_path);
  if (!size) return fail(std::move(size.error()));

  return fail("the conversion is not built yet: Calibre is not run");
}

}  // namespace tavrel
