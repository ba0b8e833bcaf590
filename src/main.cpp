// The process entry: logger, command line, one conversion, exit status.
#include <string>
#include <vector>

#include "cli/entry.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tavrel::run_entry(arguments);
}
