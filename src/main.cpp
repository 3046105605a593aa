// norra: approximate acceptance solver. Validates the command line, then runs
// one query (see run.h).
#include <cstdio>
#include <utility>

#include "cli/options.h"
#include "run.h"

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  int status = 0;
  std::optional<Invocation> invocation = parse_command_line(argc, argv, status);
  if (!invocation) return status;
  return run(std::move(*invocation));
}
