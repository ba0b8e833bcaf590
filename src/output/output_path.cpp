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

// The input as the system names it: Windows drops the dots and spaces that
// end a file name, so "book.epub." is the file book.epub and its output
// book.epub.html, not book.epub..html.
std::filesystem::path as_the_system_names_it(const std::filesystem::path& path) {
#ifdef _WIN32
  NativeString text = path.native();
  const std::size_t slash = text.find_last_of(kSeparators);
  const std::size_t start = slash == NativeString::npos ? 0 : slash + 1;
  const NativeString name = text.substr(start);
  if (name == L"." || name == L"..") return path;
  while (text.size() > start && (text.back() == L'.' || text.back() == L' ')) text.pop_back();
  if (text.size() == start) return path;
  return text;
#else
  return path;
#endif
}

}  // namespace

std::filesystem::path derive_output_path(const std::filesystem::path& ebook_path,
                                         const std::optional<std::filesystem::path>& output_path,
                                         bool remove_ebook_ext) {
  if (output_path) return *output_path;
  const std::filesystem::path input = as_the_system_names_it(ebook_path);
  if (remove_ebook_ext) return replace_extension(input.native());
  std::filesystem::path output = input;
  output += ".html";
  return output;
}

}  // namespace tavrel::output
