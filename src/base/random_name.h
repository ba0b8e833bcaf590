// Random letters and digits for names of temporary files: unpredictable
// enough that two runs, or two names of one run, do not meet.
#pragma once

#include <cstddef>
#include <string>

namespace tavrel {

// `count` symbols drawn uniformly from A-Z, a-z and 0-9.
std::string random_name_symbols(std::size_t count);

}  // namespace tavrel
