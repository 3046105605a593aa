// Running a whole program's command-line procedure in-process, many times over.
//
// The programs end some paths with exit() (a fatal stop, a notice that ends the
// run). The fuzz and replay executables are linked with -Wl,--wrap=exit, so
// inside run_captured() such a call throws ProcessExit instead and the harness
// sees it as the status it is; outside it (libFuzzer's own shutdown) exit()
// behaves normally. Child processes are never started: the spawning calls are
// wrapped too and fail as if the program to start did not exist, which the
// callers treat as a child that printed nothing.
#pragma once

#include <functional>
#include <string>

namespace fuzz {

// Thrown by the wrapped exit() while a run is in progress.
struct ProcessExit {
  int status;  // the status passed to exit()
};

// What one in-process run left behind.
struct RunResult {
  int status = 0;        // returned status, or the one passed to exit()
  bool exited = false;   // the run ended through exit() rather than by returning
  std::string out;       // everything written to standard output (stdio and iostreams)
};

// Runs `body` with standard output redirected into a scratch file, and returns
// the status and the captured output. Exceptions other than ProcessExit pass
// through (the programs' own mains catch them; a harness that reaches one has
// found an exception that escapes the procedure).
RunResult run_captured(const std::function<int()>& body);

// Number of child-process creations that the wrapped calls refused so far.
long refused_spawns();

}  // namespace fuzz
