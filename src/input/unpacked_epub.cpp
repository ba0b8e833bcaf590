/*
 * Turns a folder into one archive in two passes: collect walks the tree and gathers member names,
 * then pack sorts them and has the files read and added one at a time. Each name serves twice, as
 * the member's name and, turned back into a path, as the place to read from. The first failure
 * ends the work.
 */
#include "input/unpacked_epub.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/path_quote.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path_text.h"
#include "zip/archive_writer.h"

namespace tavrel::input {
namespace {

constexpr std::string_view kMimetype = "mimetype";
// As deep as the folders of any book go; deeper is no book but a loop of
// mounts or a hostile tree.
constexpr int kDeepest = 32;

// The member names of the files below `folder`, "/" between folders.
Status collect(const std::filesystem::path& folder, const std::string& prefix, int depth,
               std::vector<std::string>& names) {
  // The starting folder has depth 0, so one at depth 32 is still read and one at 33 fails the
  // whole pack.
  if (depth > kDeepest) return fail(fmt::format("{} lies too deep", quoted(folder)));
  auto entries = platform::list_folder(folder);
  if (!entries) {
    return fail(std::move(entries.error()),
                fmt::format("failed to read the folder {}", quoted(folder)));
  }
  for (const platform::FolderEntry& entry : *entries) {
    const std::string name = prefix + platform::path_to_bytes(entry.name);
    if (entry.kind == platform::FileKind::Regular) {
      // Only the top-level file is held back, for pack to add first; one in a subfolder carries
      // its prefix, as in OEBPS/mimetype, and is kept.
      if (name != kMimetype) names.push_back(name);
    } else if (entry.kind == platform::FileKind::Directory) {
      if (Status inner = collect(folder / entry.name, name + "/", depth + 1, names); !inner)
        return inner;
    }
  }
  return {};
}

// Stored as it is: the copy lives only as long as the conversion.
Status add_file(zip::ArchiveWriter& writer, const std::filesystem::path& folder,
                const std::string& name) {
  const std::filesystem::path path = folder / platform::path_from_bytes(name);
  auto content = platform::read_whole_file(path);
  if (!content) {
    return fail(std::move(content.error()), fmt::format("failed to read {}", quoted(path)));
  }
  return writer.add(name, *content);
}

Status pack(const std::filesystem::path& folder, const std::filesystem::path& archive) {
  std::vector<std::string> names;
  // Listed before the archive is created, so an archive placed inside the folder does not list
  // itself.
  if (Status found = collect(folder, "", 0, names); !found) return found;
  // Full names are compared, so a-b/x comes before a/x, since '-' sorts before '/'.
  std::sort(names.begin(), names.end());
  auto created = platform::OutputFile::create_new(archive);
  if (!created) return fail(std::move(created.error()));
  if (!*created) return fail(platform::name_taken_error());
  platform::OutputFile& file = **created;
  zip::ArchiveWriter writer(file);
  // A folder without this file fails here.
  Status written = add_file(writer, folder, std::string(kMimetype));
  for (std::size_t i = 0; written && i < names.size(); ++i)
    written = add_file(writer, folder, names[i]);
  if (written) written = writer.finish();
  // Closed even after a failed write, whose error is then the one returned, as the earlier cause.
  Status closed = file.close();
  if (!written) return written;
  return closed;
}

}  // namespace

Status pack_unpacked_epub(const std::filesystem::path& folder,
                          const std::filesystem::path& archive) {
  if (Status packed = pack(folder, archive); !packed) {
    return fail(std::move(packed.error()),
                fmt::format("failed to pack the unpacked EPUB {} into {}", quoted(folder),
                            quoted(archive)));
  }
  return {};
}

}  // namespace tavrel::input
