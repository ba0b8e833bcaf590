// Arbitrary bytes as the HTMLZ archive: opening it either fails cleanly or
// gives an archive whose every member can be asked for, each read either
// failing cleanly or yielding its content, and the bookkeeping stays exact:
// a member read is no longer unreferenced, a present name is never missing.
// The zip reader takes an open file, so each input goes to one file in /dev/shm
// (or the temporary directory where that is missing).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "archive/htmlz_files.h"
#include "zip/archive_reader.h"

using namespace tavrel;

namespace {

const std::filesystem::path& scratch_path() {
  static const std::filesystem::path path = [] {
    std::filesystem::path dir = std::filesystem::is_directory("/dev/shm")
                                    ? std::filesystem::path("/dev/shm")
                                    : std::filesystem::temp_directory_path();
    auto p = dir / ("tavrel-htmlz-fuzz-" + std::to_string(::getpid()) + ".htmlz");
    std::atexit([] { std::filesystem::remove(scratch_path()); });
    return p;
  }();
  return path;
}

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& path = scratch_path();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    require(f != nullptr);
    require(std::fwrite(data, 1, size, f) == size);
    require(std::fclose(f) == 0);
  }
  auto file = platform::InputFile::open(path);
  require(bool(file));
  auto reader = zip::open_zip_archive(std::move(*file));
  if (!reader) return 0;
  const std::vector<std::string> names = (*reader)->names();
  archive::HtmlzFiles files(std::move(*reader));
  for (const std::string& name : names) {
    auto content = files.read_file(name);
    if (!content) continue;
    require(content->has_value());
    require(!files.unreferenced().contains(name));
    require(!files.missing().contains(name));
  }
  auto absent = files.read_file("tavrel-fuzz-no-such-member\x01");
  require(absent && !absent->has_value());
  require(files.missing().contains("tavrel-fuzz-no-such-member\x01"));
  return 0;
}
