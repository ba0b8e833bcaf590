/*
 * Merges what the folder's index page already lists with the books of the present run and writes
 * the page anew. Both sources go into one map keyed by href: first the old entries whose outputs
 * still exist, then the planned books, which overwrite them. All checks that can refuse the old
 * page come before anything is written, so a page that cannot be read or is not an index stays
 * untouched.
 */
#include "library/index_update.h"

#include <fmt/format.h>

#include <map>

#include "base/path_quote.h"
#include "library/index_page.h"
#include "output/document_start.h"
#include "output/output_file.h"
#include "platform/files.h"
#include "platform/path_text.h"

namespace tavrel::library {
namespace {

// The output's path below the folder, "/" between its parts; nothing for an
// output that is not below it.
std::optional<std::string> href_of(const std::filesystem::path& folder,
                                   const std::filesystem::path& output) {
  // Works on the text of the paths alone, without asking the file system. "Out/SF/Dune.html" below
  // "Out" gives "SF/Dune.html"; an output elsewhere gives a ".." part or an empty path, and both
  // end in nothing.
  const std::filesystem::path relative =
      output.lexically_normal().lexically_relative(folder.lexically_normal());
  std::string href;
  for (const std::filesystem::path& part : relative) {
    const std::string text = platform::path_to_bytes(part);
    if (text.empty() || text == "." || text == "..") return std::nullopt;
    if (!href.empty()) href += '/';
    href += text;
  }
  if (href.empty()) return std::nullopt;
  return href;
}

std::string folder_title(const std::filesystem::path& folder) {
  // A path that ends with a separator, such as "Books/Out/", has an empty file name, so the name
  // comes from its parent path, "Out".
  std::filesystem::path name = folder.lexically_normal().filename();
  if (name.empty()) name = folder.lexically_normal().parent_path().filename();
  const std::string text = platform::path_to_bytes(name);
  return text.empty() || text == "." || text == ".." ? "Library" : text;
}

}  // namespace

Status update_index(const std::filesystem::path& folder, const std::vector<PlannedBook>& plan,
                    const std::vector<char>& converted, output::ColorScheme scheme) {
  const std::filesystem::path page_path = folder / std::string(kIndexPageName);
  std::map<std::string, IndexEntry> entries;
  if (platform::exists(page_path)) {
    auto old = platform::read_whole_file(page_path);
    if (!old) {
      return fail(std::move(old.error()),
                  fmt::format("failed to read the index page {}", quoted(page_path)));
    }
    if (!is_index_page(*old)) {
      return fail(
          fmt::format("{} was not written by tavrel; it is left as it is, and no index "
                      "is written",
                      quoted(page_path)));
    }
    // What the page listed, as long as its output is there.
    for (IndexEntry& entry : read_index_entries(*old)) {
      if (platform::exists(folder / platform::path_from_bytes(entry.href)))
        entries.insert_or_assign(entry.href, std::move(entry));
    }
  }
  // `converted` runs parallel to `plan` and must have at least as many elements.
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const auto href = href_of(folder, plan[i].output);
    if (!href || !platform::exists(plan[i].output)) continue;
    // A book left alone keeps what the page said of it.
    if (!converted[i] && entries.contains(*href)) continue;
    auto card = read_book_card(plan[i].output);
    // An output whose card cannot be read does not fail the update; an entry that the old page had
    // for it stays in the map.
    if (!card) continue;
    entries.insert_or_assign(*href, IndexEntry{*href, std::move(*card)});
  }
  std::vector<IndexEntry> listed;
  for (auto& [href, entry] : entries) listed.push_back(std::move(entry));
  // Kept in a variable of its own because `document` is only a view into it and must stay valid
  // until the output is written.
  const std::string page = index_page_text(folder_title(folder), std::move(listed), scheme);
  // The output file writes the document type line itself.
  const std::string_view document = std::string_view(page).substr(output::kDoctypeLine.size());
  return output::write_output(page_path, true, [&](ByteSink& out) -> Status {
    out.write(document);
    return {};
  });
}

}  // namespace tavrel::library
