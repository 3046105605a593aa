// End-to-end tests of the i23 reader through vash-orvix: what a file yields
// (observed through the grounded extension), the faults it reports with file
// and line, and the operating-system failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "run_process.h"

namespace {

using testing_support::built_program;
using testing_support::run_process;
using testing_support::TempDir;

struct ReadCase {
  const char* name;     // what the case shows
  std::string content;  // file bytes
  std::string out;      // exact standard output of "-p SE-GR"
};

TEST(Reader, FileContentsGiveFramework) {
  const std::vector<ReadCase> cases = {
      {"three arguments, no attacks", "p af 3\n", "[1,2,3]\n"},
      {"zero arguments", "p af 0\n", "[]\n"},
      {"comments around the problem line", "# a\np af 2\n# b\n1 2\n", "[1]\n"},
      {"problem line without line feed", "p af 2", "[1,2]\n"},
      {"last attack without line feed", "p af 3\n1 2", "[1,3]\n"},
      {"carriage returns", "p af 3\r\n# c\r\n1 2\r\n2 3\r\n", "[1,3]\n"},
      {"carriage return on unterminated last line", "p af 3\n1 2\r", "[1,3]\n"},
      {"self-attack", "p af 2\n2 2\n", "[1]\n"},
      {"repeated attack", "p af 2\n1 2\n1 2\n", "[1]\n"},
      {"multi-digit and leading zeros", "p af 12\n12 1\n007 2\n", "[3,4,5,6,7,8,9,10,11,12]\n"},
      {"empty and comment lines in the body", "p af 3\n1 2\n\n# x\n\r\n2 3\n\n", "[1,3]\n"},
      {"two problem lines add up", "p af 2\np af 3\n5 1\n", "[2,3,4,5]\n"},
      {"non-positive and missing counts add nothing", "p af -4\np af 0\np af x\np af 2\n", "[1,2]\n"},
      {"count after blanks and sign", "p af  +2\n", "[1,2]\n"},
      {"bytes after p are not checked", "pxxxx2\n", "[1,2]\n"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.write("g.i23", c.content);
    const auto r = run_process(built_program("vash-orvix"), {"-p", "SE-GR", "-f", file});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

struct FaultCase {
  std::string content;  // file bytes
  std::string fault;    // expected "<line>: <fault>" after the file name
};

TEST(Reader, FaultsNameFileAndLine) {
  const std::string malformed = "expected an attack: two argument numbers separated by one space";
  const std::vector<FaultCase> cases = {
      {"p af 3\n1 4\n", "2: argument 4 out of range 1..3"},
      {"p af 3\n0 1\n", "2: argument 0 out of range 1..3"},
      {"p af 3\n1 000\n", "2: argument 000 out of range 1..3"},
      {"p af 3\n1 99999999999999999999\n", "2: argument 99999999999999999999 out of range 1..3"},
      {"p af 3\n4294967297 1\n", "2: argument 4294967297 out of range 1..3"},
      {"p af 0\n1 1\n", "2: argument 1 out of range 1..0"},
      {"# c\n\n1 2\n", "3: attack line before the problem line \"p af <count>\""},
      {"1 2\n", "1: attack line before the problem line \"p af <count>\""},
      {"p af\n", "1: problem line shorter than \"p af \""},
      {"p af\r\n", "1: problem line shorter than \"p af \""},
      {"# c\np\n", "2: problem line shorter than \"p af \""},
      {"p af 99999999999\n", "1: argument count too large (at most 2147483647 arguments)"},
      {"p af 3\n1  2\n", "2: " + malformed},
      {"p af 3\n1 2 \n", "2: " + malformed},
      {"p af 3\n1\n", "2: " + malformed},
      {"p af 3\n 1 2\n", "2: " + malformed},
      {"p af 3\n1 2 3\n", "2: " + malformed},
      {"p af 3\n-1 2\n", "2: " + malformed},
      {"p af 3\n1 a\n", "2: " + malformed},
      {"p af 3\n1\t2\n", "2: " + malformed},
      {"p af 3\n1 2\r\r\n", "2: " + malformed},
      {"p af 3\n1 2\n \n", "3: " + malformed},
      {"p af 3\n\np af 2\n", "3: " + malformed},   // a problem line in the body
      {"p af 3\r\n1 2\r\n# c\r\n3 x", "4: " + malformed},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.content);
    TempDir dir;
    const std::string file = dir.write("g.i23", c.content);
    const auto r = run_process(built_program("vash-orvix"), {"-p", "DS-PR", "-f", file, "-a", "1"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vash-orvix: " + file + ":" + c.fault + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.signal, 0);
  }
}

TEST(Reader, OperatingSystemFailures) {
  TempDir dir;
  const std::string empty = dir.write("empty.i23", "");
  auto r = run_process(built_program("vash-orvix"), {"-p", "SE-GR", "-f", empty});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error mmapping the file: Invalid argument\n");
  EXPECT_EQ(r.status, 1);

  // A folder opens but cannot be mapped; the exact errno text is the kernel's.
  r = run_process(built_program("vash-orvix"), {"-p", "SE-GR", "-f", dir.path()});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Error mmapping the file: ", 0), 0u) << r.err;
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
