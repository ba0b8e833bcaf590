#include "output/output_path.h"

namespace tavrel::output {
namespace {

using NativeString = std::filesystem::path::string_type;

// What ends the directory part of a native path.
#ifdef _WIN32
constexpr const wchar_t* kSeparators = L"/\\:";
#else
constexpr const char* kSeparators = "/";
#endif

// The input with the extension of its final component replaced by "html". A
// leading "." does not start an extension, and ".." has none.
std::filesystem::path replace_extension(const NativeString& path) {
  const std::size_t slash = path.find_last_of(kSeparators);
  const std::size_t start = slash == NativeString::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  const bool dot_dot = path.size() - start == 2 && dot == start + 1 && path[start] == '.';
  std::filesystem::path result = path;
  if (dot != NativeString::npos && dot > start && !dot_dot) result = path.substr(0, dot);
  result += ".html";
  return result;
}

}  // namespace

std::filesystem::path derive_output_path(const std::filesystem::path& ebook_path,
                                         const std::optional<std::filesystem::path>& output_path,
                                         bool remove_ebook_ext) {
  if (output_path) return *output_path;
  if (remove_ebook_ext) return replace_extension(ebook_path.native());
  std::filesystem::path output = ebook_path;
  output += ".html";
  return output;
}

}  // namespace tavrel::output
