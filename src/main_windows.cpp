// The process entry on Windows: the arguments arrive as UTF-16 and go on as
// WTF-8, so that a path that is no valid UTF-16 still names its file.
#include <string>
#include <vector>

#include "cli/entry.h"
#include "platform/interrupt.h"
#include "platform/standard_descriptors.h"
#include "platform/wide_text_windows.h"

int wmain(int argc, wchar_t** argv) {
  // Before anything opens a file, which would take a closed one's number.
  tavrel::platform::open_closed_standard_descriptors();
  tavrel::platform::install_interrupt_handling();
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(tavrel::platform::to_wtf8(argv[i]));
  return tavrel::run_entry(arguments);
}
