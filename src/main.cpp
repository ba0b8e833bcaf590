// The process entry: logger, command line, one conversion, exit status.
#include <string>
#include <vector>

#include "cli/entry.h"
#include "platform/interrupt.h"
#include "platform/standard_descriptors.h"

#ifdef TAVREL_WITH_MIMALLOC
#include <mimalloc.h>
#endif

int main(int argc, char** argv) {
  // Before anything opens a file, which would take a closed one's number.
  tavrel::platform::open_closed_standard_descriptors();
  // Whole images and documents live in large fresh buffers; on 2 MiB pages
  // the kernel faults them in several times faster.
#ifdef TAVREL_WITH_MIMALLOC
  mi_option_enable(mi_option_large_os_pages);
  // Freed memory goes back to the system at once: the threads that read
  // members ahead free on the writer's thread, and pages kept for reuse
  // there would lie outside the members' budget (30 MB of a 100 MB peak).
  mi_option_set(mi_option_decommit_delay, 0);
#endif
  tavrel::platform::install_interrupt_handling();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tavrel::run_entry(arguments);
}
