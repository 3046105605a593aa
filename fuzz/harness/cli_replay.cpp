// Replay entry for a command-line target: the input's lines are the argument
// words of one run of the built program (FUZZ_PROGRAM), started as a child
// process with an empty search path, so a hand-over finds no program to start
// just as under the fuzzer. The program runs as a copy in a folder of its own:
// vash-orvix also looks for norra beside itself, and the build folder has one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/cli_check.h"
#include "harness/fixtures.h"
#include "run_process.h"

namespace {

// The copy of the program, made on first use and removed with the folder.
const std::string& lone_program() {
  static const testing_support::TempDir dir;
  static const std::string path = [] {
    const std::string copy = dir.path() + "/" + FUZZ_PROGRAM;
    std::filesystem::copy_file(testing_support::built_program(FUZZ_PROGRAM), copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    return copy;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<std::vector<std::string>> words_in = fuzz::words_from_bytes(data, size, fuzz::kMaxWords);
  if (!words_in) return -1;
  fuzz::CliRun run;
  run.words = *words_in;
  testing_support::RunOptions options;
  options.env_set = {"PATH=/nonexistent-fuzz-path"};
  const testing_support::ProcessResult result =
      testing_support::run_process(lone_program(), run.words, options);
  if (result.signal != 0) {
    std::fprintf(stderr, "%s ended by signal %d\n", FUZZ_PROGRAM, result.signal);
    std::abort();
  }
  run.status = result.status;
  run.out = result.out;
  run.spawns_known = false;
  fuzz::check_cli_run(run);
  return 0;
}
