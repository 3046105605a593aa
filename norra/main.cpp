// norra: approximate acceptance solver. Validates the command line, then runs
// one query (see run.h).
#include <malloc.h>

#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "cli/fatal.h"
#include "cli/options.h"
#include "batch.h"
#include "run.h"

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  // Large blocks come from the heap and freed ones stay there for the next
  // step to reuse: the reader frees its attack buffer just before the feature
  // arrays are allocated, and pages the kernel hands out anew are cleared one
  // by one first. Measured on 10^6 arguments and 10^7 attacks: about 45 ms
  // less system time per run, the same peak memory. The run is one query and
  // then exit, so nothing needs handing back to the system before the end.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  int status = 0;
  std::optional<Invocation> invocation = parse_command_line(argc, argv, status);
  if (!invocation) return status;
  const std::string file = invocation->input_af;
  // The working arrays after the reader are sized by the framework (n entries
  // each); a framework that fits the reader but not the later steps is a
  // fatal stop, not an abort. Unwinding has freed them by the time the
  // diagnostic is composed.
  try {
    if (!invocation->queries.empty()) return run_batch(*invocation);
    return run(std::move(*invocation));
  } catch (const std::bad_alloc&) {
    return report_fatal(file + ": out of memory for the working arrays of this framework");
  }
}
