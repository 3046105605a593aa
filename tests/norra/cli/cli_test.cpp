// End-to-end checks of norra's command line: every early exit with its exact
// streams and status, and the order of the validation steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_process.h"

using testing_support::built_program;
using testing_support::run_process;
using testing_support::TempDir;

namespace {

// Serves twice: as the start expected of every fatal message, and in the validation table as a
// marker that selects the prefix check. No exact message there may equal it, or that row would be
// checked loosely.
const char kFatal[] = "norra: fatal: ";
// The whole expected output, newline included, compared for equality. DC-PR is absent although
// norra accepts it as a task, which AcceptedSpellingsOfQueryAndProblem checks.
const char kProblems[] = "[DC-CO,DC-ST,DC-SST,DC-ID,DS-PR,DS-ST,DS-SST]\n";

// Runs with default options, so standard input is empty and the working folder is inherited. No
// shell splits the words, so arguments such as "" and " 3" reach the program unchanged.
testing_support::ProcessResult norra(const std::vector<std::string>& args) {
  return run_process(built_program("norra"), args);
}

// 1 -> 2 -> 3: argument 3 is accepted, 2 rejected by the grounded labelling.
std::string chain_file(const TempDir& dir) { return dir.write("chain.i23", "p af 3\n1 2\n2 3\n"); }

// The same help as for -h, but on the other stream and with a failing status, since nothing was
// asked.
TEST(NorraCli, NoArgumentsShowsHelpOnStderrWithStatusTwo) {
  auto r = norra({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Usage: Norra"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("-f,--input_AF INPUT_AF"), std::string::npos) << r.err;
}

TEST(NorraCli, HelpAndVersionGoToStdoutWithStatusZero) {
  for (const char* flag : {"-h", "--help"}) {
    auto r = norra({flag});
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_EQ(r.err, "") << flag;
    // Every option with its value name and help text, in declaration order.
    const char* expected[] = {
        "Norra answers one acceptance query approximately, YES or NO, for DC-CO, DC-ST, DC-SST, DC-ID, "
        "DS-PR, DS-ST and DS-SST.\nThe grounded labelling answers first, exactly; a query it leaves open is "
        "answered by a small\ntrained network of the problem",
        "-a,--argument ARGUMENT", "Query argument: its name as the file writes it (apx, tgf), else its 1-based number",
        "-f,--input_AF INPUT_AF", "Path of the file containing the AF",
        "--fo INPUT_FORMAT", "Format of the file containing the AF",
        "-p,--task TASK", "A computational problem supported by the solver (e.g. DC-CO, DS-PR)",
        "--problems", "Prints the supported computational problems and exits",
        "-v,--verbose", "Print details of the execution time of each part of the solution",
        "\"FILE ; GROUNDED ; HEURISTIC ; OUTPUT \""};
    // Each search starts where the previous piece was found, so a piece that is present but
    // printed too early fails just like a missing one.
    size_t at = 0;
    for (const char* piece : expected) {
      size_t found = r.out.find(piece, at);
      // Must stop the test here: with npos as the next starting point, every later search would
      // fail as well and bury the real cause.
      ASSERT_NE(found, std::string::npos) << flag << ": missing or out of order: " << piece << "\n" << r.out;
      at = found;
    }
  }
  for (const char* flag : {"-V", "--version"}) {
    auto r = norra({flag});
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_EQ(r.out, std::string("norra ") + VASH_VERSION + "\n") << flag;  // the CMake project's version
    EXPECT_EQ(r.err, "") << flag;
  }
}

TEST(NorraCli, ParserErrorsGoToStderrWithStatusTwo) {
  // In order: an unknown short option, an unknown long one, an option without its value, the same
  // after a valid option, a stray positional word, and a repeated option. The messages below index
  // args[0], so no case may be empty.
  const std::vector<std::vector<std::string>> cases = {
      {"-x"}, {"--unknown", "1"}, {"-a"}, {"-p", "DC-CO", "-f"}, {"stray"}, {"-a", "1", "-a", "2"}};
  for (const auto& args : cases) {
    auto r = norra(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_NE(r.err.find("Usage: Norra"), std::string::npos) << r.err;
  }
}

// The second and third requests also carry an unknown task, a query that is no number and an
// unreadable file. Each would end the run if it were looked at before --problems, wherever that
// flag stands.
TEST(NorraCli, ProblemsComesBeforeEveryOtherCheck) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--problems"}, {"--problems", "-p", "nonsense"}, {"-a", "x", "--problems", "-f", "/nonexistent"}}) {
    auto r = norra(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kProblems);
    EXPECT_EQ(r.err, "");
  }
}

// Rows with two faults pin the order of the checks. For example, "3x" with "DX-CO" must stop
// fatally on the number, and "XX-YY" must report the problem before the semantics. The framework
// file is valid, so each failure comes from the options alone.
TEST(NorraCli, ValidationMessagesAndStatuses) {
  TempDir dir;
  const std::string f = chain_file(dir);
  struct Case {
    std::vector<std::string> args;
    std::string err;  // exact stderr, or the prefix kFatal for a fatal stop
    // Compared exactly only for rows with an exact message; kFatal rows just need a nonzero
    // status.
    int status;
  };
  // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds, so it tests
  // overflow rather than spelling. "DC" has no hyphen and fails as unparsable, while "DC-" does
  // split and fails on its empty semantics.
  const Case cases[] = {
      {{"-p", "DS-PR", "-f", f}, "Expected an argument with -a\n", 1},
      {{"-a", "3", "-f", f}, kFatal, 1},                // no -p
      {{"-a", "3x", "-p", "DX-CO", "-f", f}, kFatal, 1},  // number check before the task checks
      {{"-a", "", "-p", "DS-PR", "-f", f}, kFatal, 1},
      {{"-a", "+", "-p", "DS-PR", "-f", f}, kFatal, 1},
      {{"-a", "+3", "-p", "DS-PR", "-f", f}, kFatal, 1},  // digits only, as vash-orvix reads -a
      {{"-a", "-3", "-p", "DS-PR", "-f", f}, kFatal, 1},
      {{"-a", " 3", "-p", "DS-PR", "-f", f}, kFatal, 1},
      {{"-a", "18446744073709551616", "-p", "DS-PR", "-f", f}, kFatal, 1},
      {{"-a", "3", "-p", "DC", "-f", f}, "Error parsing command-line arguments\n\n", 1},
      {{"-a", "3", "-p", "", "-f", f}, "Error parsing command-line arguments\n\n", 1},
      {{"-a", "3", "-p", "DX-CO", "-f", f}, "This problem is not handled by the program at this time\n", 1},
      {{"-a", "3", "-p", "dc-co", "-f", f}, "This problem is not handled by the program at this time\n", 1},
      {{"-a", "3", "-p", "XX-YY", "-f", f}, "This problem is not handled by the program at this time\n", 1},
      {{"-a", "3", "-p", "DC-", "-f", f}, "This semantics is not handled by the program at this time\n", 1},
      {{"-a", "3", "-p", "DC-GR", "-f", f}, "This semantics is not handled by the program at this time\n", 1},
      {{"-a", "3", "-p", "DS-co", "-f", f}, "This semantics is not handled by the program at this time\n", 1},
      // Nothing may follow the semantics.
      {{"-a", "3", "-p", "DC-CO-X", "-f", f}, "This semantics is not handled by the program at this time\n", 1},
      {{"-a", "3", "-p", "DS-PR-junk", "-f", f}, "This semantics is not handled by the program at this time\n", 1},
      {{"-a", "3", "-p", "DC-CO-", "-f", f}, "This semantics is not handled by the program at this time\n", 1},
      {{"-a", "3", "-p", "DS-PR"}, kFatal, 1},  // no -f
  };
  for (const Case& c : cases) {
    auto r = norra(c.args);
    // Reads args[1] unconditionally, so each row needs at least two words.
    std::string where = c.args[0] + " " + c.args[1] + " " + (c.args.size() > 3 ? c.args[3] : "");
    EXPECT_EQ(r.out, "") << where;
    if (c.err == kFatal) {
      EXPECT_NE(r.status, 0) << where;
      // Searching backwards from position 0 can match only there, which makes this a starts-with
      // test.
      EXPECT_EQ(r.err.rfind(kFatal, 0), 0u) << where << ": " << r.err;
    } else {
      EXPECT_EQ(r.status, c.status) << where;
      EXPECT_EQ(r.err, c.err) << where;
    }
  }
}

// The grounded labelling settles both queries used here, so the expected answers do not depend on
// the trained network and only the spelling varies.
TEST(NorraCli, AcceptedSpellingsOfQueryAndProblem) {
  TempDir dir;
  const std::string f = chain_file(dir);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"-a", "0003", "-p", "DS-PR", "-f", f}, "YES\n"},
      {{"--argument", "2", "--task", "DC-CO", "--input_AF", f}, "NO\n"},
      {{"-a", "2", "-p", "DS-PR", "-f", f, "--fo", "i23"}, "NO\n"},
      {{"-a", "2", "-p", "DS-PR", "-f", f, "--fo", "tgf"}, "NO\n"},
      {{"-a", "2", "-p", "DS-PR", "-f", f, "--fo", "APX"}, "NO\n"},  // only exactly "apx" selects apx
      {{"-a", "2", "-p", "DS-PR", "-f", f, "-fo", "apx"}, "NO\n"},   // vash-orvix's spelling too
      {{"-a", "2", "-p", "DS-PR", "-fo", "i23", "-f", f}, "NO\n"},
      {{"-a", "3", "-p", "DC-PR", "-f", f}, "YES\n"},                 // accepted though not listed
  };
  for (const Case& c : cases) {
    auto r = norra(c.args);
    EXPECT_EQ(r.status, 0) << c.args[1] << " " << c.args[3];
    EXPECT_EQ(r.out, c.out) << c.args[1] << " " << c.args[3];
    EXPECT_EQ(r.err, "") << c.args[1] << " " << c.args[3];
  }
}

// Both spellings of the format option read apx names, and a "-fo" that is a
// value stays one.
TEST(NorraCli, BothSpellingsOfTheFormatOption) {
  // The query is a name, which the number check would refuse if apx were not selected, so a plain
  // NO proves that the option took effect. That NO follows from b being attacked by the unattacked
  // a.
  TempDir dir;
  const std::string apx = dir.write("g.apx", "arg(a).\narg(b).\natt(a,b).\n");
  for (const char* word : {"-fo", "--fo"}) {
    auto r = norra({"-p", "DC-CO", "-a", "b", word, "apx", "-f", apx});
    EXPECT_EQ(r.out, "NO\n") << word;
    EXPECT_EQ(r.err, "") << word;
    EXPECT_EQ(r.status, 0) << word;
  }
  // The path is relative, so this relies on the working folder holding no file called "-fo".
  auto r = norra({"-p", "DC-CO", "-a", "1", "-f", "-fo"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "norra: fatal: -fo: Should have been able to read the file: No such file or directory\n");
  EXPECT_EQ(r.status, 1);
}

// Help, version and the problem list are answers too: a write that fails
// (a full device) is a failed run with the reason, as for a YES or NO.
TEST(NorraCli, InformationalOutputOnAFullDeviceIsAFailure) {
  TempDir dir;
  const std::string f = chain_file(dir);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--problems"}, {"-h"}, {"--help"}, {"-V"}, {"--version"}, {"-p", "DS-PR", "-a", "3", "-f", f}}) {
    // A shell is needed because run_process always captures standard output itself. The word after
    // the script becomes $0, here the program, and the rest become "$@", quoted so that each stays
    // one word. With exec, the status seen is norra's own. Writes to /dev/full fail with ENOSPC,
    // while standard error is still captured.
    const std::string script = "exec \"$0\" \"$@\" > /dev/full";
    std::vector<std::string> words = {"-c", script, built_program("norra")};
    words.insert(words.end(), args.begin(), args.end());
    auto r = run_process("/bin/sh", words);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << args[0] << ": " << r.err;
  }
}

}  // namespace
