// Bringing the library's index page up to date after a run of several books:
// the entries of the page as it was, for the outputs that are still there,
// and an entry for each book of this run that has an output, read afresh from
// the output when the book was converted now.
//
//   Status updated = update_index(folder, plan, converted_now);
#pragma once

#include <filesystem>
#include <vector>

#include "base/error.h"
#include "library/output_plan.h"
#include "output/color_scheme.h"

namespace tavrel::library {

// Writes `folder`/index.html in the colours of `scheme`. `converted[i]`
// says whether plan[i] was converted by this run. Fails when the page cannot
// be written, or when an index.html that tavrel did not write is there:
// "{path} was not written by tavrel; it is left as it is, and no index is
// written".
[[nodiscard]] Status update_index(const std::filesystem::path& folder,
                                  const std::vector<PlannedBook>& plan,
                                  const std::vector<char>& converted,
                                  output::ColorScheme scheme = output::ColorScheme::Light);

}  // namespace tavrel::library
