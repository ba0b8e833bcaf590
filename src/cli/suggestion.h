// The option a mistyped one was most likely meant to be, for the usage
// error's tip: "--colour-scheme" suggests "--color-scheme".
//
//   closest_name("--colour-scheme", names)  // "--color-scheme"
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tavrel {

// The name in `names` nearest to `typed`, among the long names ("--x") for a
// long one and the short names ("-x") for a short one, letter case aside,
// counting each inserted, dropped, changed or swapped neighbouring character
// as one edit. Near means at most two edits, one for a name of two to four
// letters and none (letter case alone) for a single letter, where every name
// would be near; or, failing that, a long name that `typed` (three letters
// or more) is the start of and no other name starts with. The first of
// equally near names wins; nothing when none is near.
std::optional<std::string_view> closest_name(std::string_view typed,
                                             std::span<const std::string_view> names);

}  // namespace tavrel
