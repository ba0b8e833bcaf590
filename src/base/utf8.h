// UTF-8 validation and decoding of byte strings that come from outside
// (Calibre's streams, archive members, file names).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavrel {

// Each maximal invalid subsequence becomes one U+FFFD, the Unicode standard's
// recommended practice; valid text is returned unchanged.
std::string decode_utf8_lossy(std::string_view bytes);

// Strict decoding: the text itself, or an error that says where the first
// invalid sequence starts.
[[nodiscard]] Status validate_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Length of the valid sequence at the start of `bytes`, or 0 when it starts
// with an invalid one; `*code_point` receives the decoded value.
std::size_t utf8_sequence_length(std::string_view bytes, char32_t* code_point);

// Offset of the first invalid sequence in `bytes`, or npos when there is none.
std::size_t utf8_find_invalid(std::string_view bytes);

// The length of the maximal invalid subsequence at the start of `bytes`
// (which must not start with a valid sequence); at least 1.
std::size_t utf8_invalid_length(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

// UTF-16 text as UTF-8; nothing when a surrogate is unpaired.
std::optional<std::string> utf16_to_utf8(std::u16string_view units);

// `text` in ASCII: each character beyond it, and each maximal invalid
// subsequence, becomes one "?". For a terminal whose encoding is not UTF-8,
// which could read a byte of a sequence as a control of its own (0x9B, in
// "\xC4\x9B" for U+011B, is CSI to an 8-bit terminal).
std::string ascii_lossy(std::string_view text);

}  // namespace tavrel
