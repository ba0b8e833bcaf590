// The sanitizer options of the sanitized build, in this one place: built into
// the program and the unit tests with TAVREL_SANITIZE. The end-to-end tests
// run the program with a reduced environment, so ASAN_OPTIONS would not reach
// it: these defaults make every finding end the process with SIGABRT, which no
// test mistakes for the program's own failure status. A variable that is set
// still overrides them.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=1:abort_on_error=1:strict_string_checks=1:"
         "detect_stack_use_after_return=1:check_initialization_order=1";
}

extern "C" const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1:abort_on_error=1";
}
