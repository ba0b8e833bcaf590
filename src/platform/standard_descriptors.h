// Descriptors 0, 1 and 2 kept taken for the whole run. A program started
// with one of them closed (`tavrel lib -o out/ 2>&-`) would otherwise hand
// that number to the next file it opens, an output among them, and whatever
// it then writes to the stream (a failure report) would land in that file.
// The entry calls it first thing, before anything can open a file.
//
//   int main() {
//     platform::open_closed_standard_descriptors();
//     ...
//   }
#pragma once

namespace tavrel::platform {

// Opens the null device on each of the three that is closed; the others
// stay as they are.
void open_closed_standard_descriptors();

}  // namespace tavrel::platform
