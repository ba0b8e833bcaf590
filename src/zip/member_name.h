// Member names (and entry comments) of a ZIP central directory as UTF-8 text,
// the way the format defines them: UTF-8 when general-purpose bit 11 is set,
// code page 437 otherwise. The central directory reader calls these.
//
//   auto name = zip::decode_member_text(raw, utf8_flag);  // nothing: refused
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::zip {

// With `utf8_flag`, `raw` itself, which must be valid UTF-8 without control
// characters other than tab, line feed and carriage return; nothing when it
// is not, which makes the archive inconsistent. Without it, `raw` itself
// when every byte is printable ASCII (or tab, line feed, carriage return),
// else every byte read as code page 437, the controls as its pictures.
std::optional<std::string> decode_member_text(std::string_view raw, bool utf8_flag);

// The name that an Info-ZIP Unicode Path extra field (0x7075) gives in place
// of `raw`: the field's UTF-8 name when the field is of version 1, holds the
// CRC-32 of `raw` (so that it was written for this very name) and its name
// is acceptable UTF-8 as above; otherwise nothing.
std::optional<std::string> unicode_path_name(std::string_view field, std::string_view raw);

}  // namespace tavrel::zip
