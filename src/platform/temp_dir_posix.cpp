#include <fmt/format.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "base/path_quote.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/temp_dir.h"

namespace tavrel::platform {

Result<std::filesystem::path> temp_directory() {
  // The variables the C++ library consults, in its order; one set to the
  // empty text counts as unset, as it does for other Unix tools.
  std::filesystem::path dir = "/tmp";
  std::string_view from = "the default";
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    auto value = get_env(name);
    if (value && !value->empty()) {
      dir = std::move(*value);
      from = name;
      break;
    }
  }
  struct stat st;
  const int error = ::stat(dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (error != 0) {
    return fail(os_error(error),
                fmt::format("failed to use the temporary directory {} ({})", quoted(dir), from));
  }
  return dir;
}

}  // namespace tavrel::platform
