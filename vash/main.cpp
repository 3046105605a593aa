// Entry point of vash-orvix: builds the one Solver of the program and returns
// the status of its command-line procedure. No exception leaves main: a run
// that runs out of memory or meets an internal error ends with a message on
// standard error and status 1 instead of an abort.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "dispatch/extension_route.h"
#include "dispatch/run_clock.h"
#include "dispatch/search_settings.h"
#include "dispatch/solve.h"
#include "shell/output.h"
#include "shell/solver.h"

int main(int argc, char** argv) {
  vash::mark_run_start();  // -time-limit counts from here
  try {
    // The banner names the version --version prints, the build's.
    vash::Solver solver(std::string("vash-orvix ") + VASH_VERSION + "\nby the vash-orvix developers",
                        {vash::DC_CO, vash::DC_PR, vash::DC_ST, vash::DC_SST, vash::DC_STG, vash::DC_ID,
                         vash::DS_CO, vash::DS_PR, vash::DS_ST, vash::DS_SST, vash::DS_STG, vash::DS_ID,
                         vash::SE_PR, vash::SE_ST, vash::SE_SST, vash::SE_STG, vash::SE_ID,
                         vash::DS_GR, vash::DC_GR, vash::SE_GR, vash::EE_GR, vash::SE_CO},
                        vash::solve);
    solver.callback_options = vash::search_option_help();
    solver.unbudgeted = vash::unbudgeted;
    solver.start_query = vash::mark_run_start;
    const int status = solver.run(argc, argv);
    vash::close_output();
    return status;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("vash-orvix: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "vash-orvix: internal error: %s\n", e.what());
  } catch (...) {
    std::fflush(stdout);
    std::fputs("vash-orvix: internal error\n", stderr);
  }
  return 1;
}
