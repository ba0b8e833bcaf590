// A fresh directory for one test, under the system's temporary directory,
// removed with everything in it when the test ends.
#pragma once

#include <string>

namespace tavrel::testing {

class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();
  const std::string& path() const { return path_; }
  // Writes `content` to `name` inside the directory and returns its path.
  std::string write(const std::string& name, const std::string& content,
                    bool executable = false) const;

 private:
  std::string path_;
};

}  // namespace tavrel::testing
