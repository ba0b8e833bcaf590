/*
 * Finds an unused random directory name by trial, writes files into that directory on request and
 * deletes the tree when the object dies.
 */
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "support/scratch_dir.h"

namespace tavrel::testing {

ScratchDir::ScratchDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  // A taken name only costs one attempt, while a real failure of create_directory throws at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto dir = base / ("tavrel-test-" + std::to_string(random()));
    // create_directory is false when the name exists already.
    if (std::filesystem::create_directory(dir)) {
      path_ = dir;
      return;
    }
  }
  throw std::runtime_error("no fresh scratch directory");
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// The executable flag is ignored here, and the returned path joins the name with a forward slash,
// which Windows accepts too.
std::string ScratchDir::write(const std::string& name, std::string_view content, bool) const {
  const std::string path = path_.string() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return path;
}

}  // namespace tavrel::testing
