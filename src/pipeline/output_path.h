// Where the output of a conversion goes when no --output-path is given: next
// to the input, as its file name plus ".html", or with its extension replaced.
#pragma once

#include <filesystem>

#include "cli/options.h"

namespace tavrel::pipeline {

std::filesystem::path derive_output_path(const ConvertCommand& options);

}  // namespace tavrel::pipeline
