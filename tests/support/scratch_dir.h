// A fresh directory for one test, under the system's temporary directory,
// removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrel::testing {

class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to `name` inside the directory and returns its path.
  std::string write(const std::string& name, std::string_view content,
                    bool executable = false) const;

 private:
  std::filesystem::path path_;
};

}  // namespace tavrel::testing
