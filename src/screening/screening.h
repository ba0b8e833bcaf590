// The screening of an input before Calibre is run: the driver hands it the
// first block of the input and learns whether the input is one that would
// convert uselessly or circularly.
//
//   std::array<char, kFirstBlockSize> block{};  // zero-filled, then read
//   InputFileSource input(file, size);
//   if (auto s = screen_input(block, input, path); !s) return fail(std::move(s.error()));
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

#include "base/error.h"
#include "screening/palmdb.h"

namespace tavrel::screening {

inline constexpr std::size_t kFirstBlockSize = 4096;

// Whether the file that begins with `first_block` is a MOBI book (a PalmDB
// of type BOOKMOBI: MOBI, AZW, AZW3).
bool is_mobi(std::span<const char, kFirstBlockSize> first_block);

// Refuses the program's own output, PDF files and MOBI files with a PDF
// inside; everything else passes. `first_block` is the start of the file,
// zero-filled past its end; `input` is the whole file, in which a MOBI
// file's records are looked at (any failure while doing so lets the input
// pass). `ebook_path` names the file in the messages.
[[nodiscard]] Status screen_input(std::span<const char, kFirstBlockSize> first_block,
                                  ByteSource& input, const std::filesystem::path& ebook_path);

}  // namespace tavrel::screening
