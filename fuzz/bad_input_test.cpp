// End-to-end checks of the bad-input table in the README for the rows that
// the programs' own test suites do not reach: inputs that exhaust memory, and
// search-order words that are not known. The memory cases run the built
// program under a virtual-memory limit (through /bin/sh's ulimit) so the
// allocation fails at once and deterministically; every case checks the exact
// streams and status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_process.h"

namespace {

using testing_support::built_program;
using testing_support::run_process;
using testing_support::TempDir;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Virtual memory granted to each run: ample for the programs themselves, far
// below what the declared frameworks would need.
constexpr const char* kMemoryKiB = "600000";

testing_support::ProcessResult run_limited(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> sh_args = {"-c", std::string("ulimit -v ") + kMemoryKiB + " && exec \"$0\" \"$@\"",
                                      built_program(program)};
  sh_args.insert(sh_args.end(), args.begin(), args.end());
  return run_process("/bin/sh", sh_args);
}

struct Case {
  std::string name;               // what the row is
  std::string program;            // "vash-orvix" or "norra"
  std::vector<std::string> args;  // "FILE" stands for the fixture path
  std::string content;            // fixture file content ("" with a device path in args)
  std::string err;                // exact standard error ("FILE" replaced)
};

TEST(BadInput, ExhaustedMemoryEndsWithAMessage) {
  // The sanitizers reserve terabytes of address space up front, so a
  // virtual-memory limit would stop the programs before they start.
  if (kSanitized) GTEST_SKIP() << "virtual-memory limits do not apply to sanitizer builds";
  const std::vector<Case> cases = {
      // The declared count is judged against the address-space limit before
      // anything is allocated for it.
      {"front solver, header beyond memory", "vash-orvix", {"-p", "SE-GR", "-f", "FILE"}, "p af 2000000000\n",
       "vash-orvix: FILE:1: out of memory: a framework of 2000000000 arguments needs about 96.0 GB, more than this "
       "machine allows\n"},
      {"front solver, header after a comment beyond memory", "vash-orvix", {"-p", "DC-CO", "-f", "FILE", "-a", "1"},
       "# c\np af 20000000\n", "vash-orvix: FILE:2: out of memory: a framework of 20000000 arguments needs about 1.0 GB, "
       "more than this machine allows\n"},
      {"approximate solver, header beyond memory", "norra", {"-p", "DC-CO", "-a", "1", "-f", "FILE"},
       "p af 2000000000\n", "norra: fatal: FILE:1: out of memory: a framework of 2000000000 arguments needs about 96.0 GB, "
       "more than this machine allows\n"},
      // A device has no size and is never mapped.
      {"approximate solver, endless device", "norra", {"-p", "DS-PR", "-a", "1", "-f", "/dev/zero"}, "",
       "norra: fatal: /dev/zero: Should have been able to read the file: No such device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = c.content.empty() ? "" : dir.write("big.i23", c.content);
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "FILE") a = file;
    std::string err = c.err;
    if (const size_t at = err.find("FILE"); at != std::string::npos) err.replace(at, 4, file);
    const auto r = run_limited(c.program, args);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
  }
}

// Unknown order words select order 0; the search still runs and answers.
TEST(BadInput, UnknownOrderWordsAreNoError) {
  TempDir dir;
  const std::string mutual = dir.write("mutual.i23", "p af 2\n1 2\n2 1\n");
  for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{
           {"-sd", "bogus"}, {"-sm", ""}, {"-sdl", "DESC"}, {"-sd", "ASC_IN", "-sm", "desc-in", "-sdl", "asc "}}) {
    std::vector<std::string> args = {"-p", "DC-CO", "-f", mutual, "-a", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    SCOPED_TRACE(extra[0] + " '" + extra[1] + "'");
    const auto r = run_process(built_program("vash-orvix"), args);
    EXPECT_EQ(r.out, "YES\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace
