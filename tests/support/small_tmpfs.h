// A small tmpfs of its own for one test, to run out of space on purpose.
// Mounting needs privileges: a test skips when mounted() is false.
#pragma once

#include <cstddef>
#include <string>

#include "support/scratch_dir.h"

namespace tavrel::testing {

class SmallTmpfs {
 public:
  explicit SmallTmpfs(std::size_t bytes);
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  ~SmallTmpfs();
  bool mounted() const { return mounted_; }
  // Why it is not mounted.
  const std::string& problem() const { return problem_; }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  ScratchDir dir_;
  bool mounted_ = false;
  std::string problem_;
};

}  // namespace tavrel::testing
