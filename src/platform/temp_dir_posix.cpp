#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/temp_dir.h"

namespace tavrel::platform {

Result<std::filesystem::path> temp_directory() {
  // The variables the C++ library consults, in its order; one set to the
  // empty text counts as unset, as it does for other Unix tools.
  std::filesystem::path dir = "/tmp";
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    auto value = get_env(name);
    if (value && !value->empty()) {
      dir = std::move(*value);
      break;
    }
  }
  struct stat st;
  const int error = ::stat(dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (error != 0) return fail(os_error(error), "failed to determine the temporary directory");
  return dir;
}

}  // namespace tavrel::platform
