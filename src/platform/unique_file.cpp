// The exclusive create of a fresh name, the same on every system: it rests
// on the exclusive creates of files.h and the interruption guard alone.
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/random.h"

namespace tavrel::platform {

Result<UniqueFile> create_unique_file(const Path& directory, std::string_view prefix) {
  // 62^6 names: a taken one is drawn again, and a hundred in a row are taken
  // only in a directory that someone fills on purpose.
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Path path = directory / path_from_bytes(std::string(prefix) + random_name_symbols(6));
    // NOTE: guarded before it exists. Should the name be someone else's file
    // after all, the guard goes before anything could remove that file but a
    // signal in the instant between.
    auto guard = std::make_unique<RemoveOnInterrupt>(path);
    auto file = OutputFile::create_new(path);
    if (!file) return fail(std::move(file.error()));
    if (*file) return UniqueFile{std::move(path), std::move(**file), std::move(guard)};
  }
  return fail(name_taken_error());
}

Result<UniqueFolder> create_unique_folder(const Path& parent, std::string_view prefix) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Path path = parent / path_from_bytes(std::string(prefix) + random_name_symbols(6));
    auto guard = std::make_unique<RemoveOnInterrupt>(path, RemoveOnInterrupt::Kind::Folder);
    auto created = create_private_folder(path);
    if (!created) return fail(std::move(created.error()));
    if (*created) return UniqueFolder{std::move(path), std::move(guard)};
  }
  return fail(name_taken_error());
}

}  // namespace tavrel::platform
