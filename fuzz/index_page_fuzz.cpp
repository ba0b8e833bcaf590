// Arbitrary bytes as an index page found in the output folder: every entry
// read back stays below the folder, and the page written from those entries
// reads back as the same entries, one per output.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "library/index_page.h"

using namespace tavrel::library;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string page =
      std::string(kIndexPageStart) + std::string(reinterpret_cast<const char*>(data), size);
  const auto entries = read_index_entries(page);
  std::map<std::string, IndexEntry> by_href;
  for (const IndexEntry& entry : entries) {
    if (entry.href.empty() || entry.href.starts_with('/') || entry.href.starts_with("../") ||
        entry.href == ".." || entry.href.find("/../") != std::string::npos ||
        entry.href.ends_with("/.."))
      std::abort();
    by_href.insert_or_assign(entry.href, entry);
  }
  const auto again = read_index_entries(index_page_text("L", entries));
  if (again.size() != by_href.size()) std::abort();
  for (const IndexEntry& entry : again) {
    auto it = by_href.find(entry.href);
    // Titles are written as valid UTF-8, so only the others must be equal.
    if (it == by_href.end() || it->second.card.thumbnail != entry.card.thumbnail) std::abort();
  }
  return 0;
}
