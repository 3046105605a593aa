#include "cli/fatal.h"

#include <cstdio>
#include <cstdlib>

int report_fatal(std::string_view message) {
  std::fprintf(stderr, "norra: fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  return kFatalStatus;
}

[[noreturn]] void fatal_stop(std::string_view message) {
  // Nothing was written to standard output yet (the answer line is composed in
  // memory), so leaving through exit loses no answer and flushes nothing partial.
  std::exit(report_fatal(message));
}
