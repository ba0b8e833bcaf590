// Random names from the operating system's generator, for the program's
// temporary files and folders: another user of a shared temporary directory
// must not be able to guess them.
//
//   std::string name = "tavrel-" + platform::random_name_symbols(6);
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace tavrel::platform {

// Fills `out` from the system's cryptographic generator.
void random_bytes(std::span<unsigned char> out);

// `count` symbols drawn uniformly from A-Z, a-z and 0-9.
std::string random_name_symbols(std::size_t count);

}  // namespace tavrel::platform
