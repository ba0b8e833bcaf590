/*
 * Makes a uniquely named directory with mkdtemp, writes files into it on request and deletes the
 * whole tree when the object dies.
 */
#include "support/scratch_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tavrel::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-test-XXXXXX").string();
  // mkdtemp fills in the six X's inside the buffer itself, so the real name exists only after this
  // call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all reports failure there instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::write(const std::string& name, std::string_view content,
                              bool executable) const {
  const std::string path = (path_ / name).string();
  {
    // The inner block closes the stream, so the content is flushed before the mode changes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  if (executable) {
    // Replaces the whole mode, giving 0750.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
  }
  return path;
}

}  // namespace tavrel::testing
