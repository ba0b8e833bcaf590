// The process entry: logger, command line, one conversion, exit status.
#include <string>
#include <vector>

#include "cli/entry.h"
#include "platform/interrupt.h"

#ifdef TAVREL_WITH_MIMALLOC
#include <mimalloc.h>
#endif

int main(int argc, char** argv) {
  // Whole images and documents live in large fresh buffers; on 2 MiB pages
  // the kernel faults them in several times faster.
#ifdef TAVREL_WITH_MIMALLOC
  mi_option_enable(mi_option_large_os_pages);
#endif
  tavrel::platform::install_interrupt_handling();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tavrel::run_entry(arguments);
}
