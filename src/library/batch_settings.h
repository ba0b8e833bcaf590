// What the command line says about the books of one run beside the settings
// of each conversion: which books and folders, how many at once, and what to
// do around them. The entry fills it with the ConvertCommand that every book
// of the run is converted with.
#pragma once

#include <filesystem>
#include <vector>

namespace tavrel::library {

// The most conversions at once: each runs its own Calibre, of 1 GB or more.
inline constexpr unsigned kMostJobs = 64;

struct BatchSettings {
  std::vector<std::filesystem::path> books = {};  // each BOOK or FOLDER, as given
  unsigned jobs = 0;                              // 0: as many as suit the machine (default_jobs)
  bool skip_existing = false;
  bool index = false;
  bool open = false;  // the output, or the index page, in the browser once written
  // Each book in an ebook-convert of its own, not in a copy of a Calibre
  // loaded once for each job.
  bool no_warm_calibre = false;

  bool operator==(const BatchSettings&) const = default;
};

}  // namespace tavrel::library
