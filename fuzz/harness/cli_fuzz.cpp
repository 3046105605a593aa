// libFuzzer entry for a command-line target: the input's lines are the
// argument words; the program's main (compiled in as program_main) runs
// in-process with standard output captured and child processes refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/cli_check.h"
#include "harness/fixtures.h"
#include "harness/in_process.h"

int program_main(int argc, char** argv);

// An exit() turned into an exception skips the destructors of the frames that
// called it (the compiler knows exit() never throws), so their heap blocks look
// leaked although the real process would simply have ended. Leak checking is
// therefore off for the command-line targets; the reader targets keep it.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<std::vector<std::string>> words_in = fuzz::words_from_bytes(data, size, fuzz::kMaxWords);
  if (!words_in) return -1;
  fuzz::CliRun run;
  run.words = *words_in;
  std::vector<std::string> words = run.words;
  std::string storage;
  std::vector<char*> argv = fuzz::make_argv(fuzz::kCliProgram, words, storage);
  const long before = fuzz::refused_spawns();
  const fuzz::RunResult result =
      fuzz::run_captured([&] { return program_main(static_cast<int>(argv.size()) - 1, argv.data()); });
  run.status = result.status;
  run.out = result.out;
  run.spawns_known = true;
  run.spawns = fuzz::refused_spawns() - before;
  fuzz::check_cli_run(run);
  return 0;
}
