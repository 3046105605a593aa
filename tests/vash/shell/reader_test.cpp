// End-to-end tests of the i23 reader through vash-orvix: what a file yields
// (observed through the grounded extension), the faults it reports with file
// and line, a header beyond memory, and the operating-system failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "i23_cases.h"
#include "run_process.h"

namespace {

using testing_support::built_program;
using testing_support::run_process;
using testing_support::TempDir;

// Every row of the grammar table, end to end: an accepted file gives its
// grounded extension, a refused one the fault with file and line.
TEST(Reader, GrammarTable) {
  for (const testing_support::I23Case& c : testing_support::i23_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.write("g.i23", c.content);
    const auto r = run_process(built_program("vash-orvix"), {"-p", "SE-GR", "-f", file});
    EXPECT_EQ(r.signal, 0);
    if (c.fault.empty()) {
      EXPECT_EQ(r.out, c.se_gr + "\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "vash-orvix: " + file + ":" + c.fault + "\n");
      EXPECT_EQ(r.status, 1);
    }
  }
}

// A header the machine cannot hold ends at once with a message, before any
// allocation for it (2^31 - 1 arguments need about 103 GB).
TEST(Reader, HeaderBeyondMemoryEndsWithAMessage) {
  TempDir dir;
  const std::string file = dir.write("big.i23", "# huge\np af 2147483647\n1 2\n");
  const auto r = run_process(built_program("vash-orvix"), {"-p", "DC-CO", "-f", file, "-a", "1"});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vash-orvix: " + file +
                       ":2: out of memory: a framework of 2147483647 arguments needs about 103.1 GB, more than this machine allows\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Reader, OperatingSystemFailures) {
  TempDir dir;
  // A folder opens but cannot be mapped.
  auto r = run_process(built_program("vash-orvix"), {"-p", "SE-GR", "-f", dir.path()});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error mmapping the file: Is a directory\n");
  EXPECT_EQ(r.status, 1);

  // A FIFO without a writer must not block the run in open.
  const std::string fifo = dir.path() + "/fifo.i23";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  r = run_process(built_program("vash-orvix"), {"-p", "SE-GR", "-f", fifo});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Error mmapping the file: ", 0), 0u) << r.err;
  EXPECT_EQ(r.status, 1);
}

}  // namespace
