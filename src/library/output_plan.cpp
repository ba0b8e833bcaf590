/*
 * Gives each book its output path and refuses a run in which two books would share one, and
 * compares file times to tell whether an output is still current. plan_outputs only computes
 * paths, so a refusal comes before any conversion has been wasted.
 */
#include "library/output_plan.h"

#include <fmt/format.h>

#include <map>

#include "base/path_quote.h"
#include "output/output_path.h"
#include "platform/folders.h"

namespace tavrel::library {

Result<std::vector<PlannedBook>> plan_outputs(
    const std::vector<FoundBook>& books, const std::optional<std::filesystem::path>& output_folder,
    bool remove_ebook_ext) {
  std::vector<PlannedBook> plan;
  plan.reserve(books.size());
  // Each output, in the form in which two names of one file are equal.
  std::map<std::filesystem::path, std::size_t> taken;
  for (const FoundBook& found : books) {
    std::filesystem::path output =
        output::derive_output_path(found.book, std::nullopt, remove_ebook_ext);
    if (output_folder) output = *output_folder / found.below / output.filename();
    const std::filesystem::path key = output.lexically_normal();
    // emplace leaves an existing key alone, so on a clash `at` still holds the index in `plan` of
    // the earlier book, which the message names. "A/Dune.mobi" and "B/Dune.mobi", both given by
    // name, clash in this way under one output folder.
    if (auto [at, added] = taken.emplace(key, plan.size()); !added) {
      return fail(fmt::format(
          "{} and {} would both be written to {}; convert one of them in a run of its own",
          quoted(plan[at->second].book), quoted(found.book), quoted(output)));
    }
    plan.push_back({found.book, std::move(output)});
  }
  return plan;
}

}  // namespace tavrel::library

namespace tavrel::library {

bool up_to_date(const std::filesystem::path& book, const std::filesystem::path& output) {
  auto output_time = platform::modification_time(output);
  if (!output_time) return false;
  auto book_time = platform::modification_time(book);
  // Equal times count as not up to date, so in doubt the book is converted again.
  return book_time && *output_time > *book_time;
}

}  // namespace tavrel::library
