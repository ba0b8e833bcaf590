// An EPUB that is a folder (its `mimetype` and `META-INF/container.xml`
// beside the rest, as an editor or an unzip leaves it), packed again into
// one file in the conversion's private folder, so that Calibre and the
// readers of the input book get the EPUB they know.
//
//   if (Status packed = pack_unpacked_epub("Dune", folder / "Dune.epub"); !packed) ...
#pragma once

#include <filesystem>

#include "base/error.h"

namespace tavrel::input {

// Writes the new file `archive`: `mimetype` first, as the EPUB format wants
// it, then every other file below `folder` (in the byte order of its path,
// "/" between folders), each stored as it is. Links to folders are passed
// over. Fails with "failed to pack the unpacked EPUB {folder} into {archive}"
// over the cause.
[[nodiscard]] Status pack_unpacked_epub(const std::filesystem::path& folder,
                                        const std::filesystem::path& archive);

}  // namespace tavrel::input
