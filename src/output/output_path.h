// Where the output of a conversion goes when no --output-path is given: next
// to the input, as its file name plus ".html", or with its extension replaced.
#pragma once

#include <filesystem>
#include <optional>

namespace tavrel::output {

// `output_path` when given; otherwise beside `ebook_path`, with its extension
// removed first when `remove_ebook_ext` is set.
std::filesystem::path derive_output_path(const std::filesystem::path& ebook_path,
                                         const std::optional<std::filesystem::path>& output_path,
                                         bool remove_ebook_ext);

}  // namespace tavrel::output
