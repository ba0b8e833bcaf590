#include "pipeline/output_path.h"

namespace tavrel::pipeline {
namespace {

// The input with the extension of its final component replaced by "html". A
// leading "." does not start an extension, and ".." has none.
std::string replace_extension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view component = std::string_view(path).substr(start);
  const std::size_t dot = component.rfind('.');
  if (component == ".." || dot == std::string_view::npos || dot == 0) return path + ".html";
  return path.substr(0, start + dot) + ".html";
}

}  // namespace

std::filesystem::path derive_output_path(const ConvertCommand& options) {
  if (options.output_path) return *options.output_path;
  const std::string& input = options.ebook_path.native();
  if (options.remove_ebook_ext) return replace_extension(input);
  return input + ".html";
}

}  // namespace tavrel::pipeline
