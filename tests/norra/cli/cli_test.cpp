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

const char kFatal[] = "norra: fatal: ";
const char kProblems[] = "[DC-CO,DC-ST,DC-SST,DC-ID,DS-PR,DS-ST,DS-SST]\n";

testing_support::ProcessResult norra(const std::vector<std::string>& args) {
  return run_process(built_program("norra"), args);
}

// 1 -> 2 -> 3: argument 3 is accepted, 2 rejected by the grounded labelling.
std::string chain_file(const TempDir& dir) { return dir.write("chain.i23", "p af 3\n1 2\n2 3\n"); }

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
    size_t at = 0;
    for (const char* piece : expected) {
      size_t found = r.out.find(piece, at);
      ASSERT_NE(found, std::string::npos) << flag << ": missing or out of order: " << piece << "\n" << r.out;
      at = found;
    }
  }
  for (const char* flag : {"-V", "--version"}) {
    auto r = norra({flag});
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_EQ(r.out, "Norra 0.1.0\n") << flag;
    EXPECT_EQ(r.err, "") << flag;
  }
}

TEST(NorraCli, ParserErrorsGoToStderrWithStatusTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"-x"}, {"--unknown", "1"}, {"-a"}, {"-p", "DC-CO", "-f"}, {"stray"}, {"-a", "1", "-a", "2"}};
  for (const auto& args : cases) {
    auto r = norra(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_NE(r.err.find("Usage: Norra"), std::string::npos) << r.err;
  }
}

TEST(NorraCli, ProblemsComesBeforeEveryOtherCheck) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--problems"}, {"--problems", "-p", "nonsense"}, {"-a", "x", "--problems", "-f", "/nonexistent"}}) {
    auto r = norra(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kProblems);
    EXPECT_EQ(r.err, "");
  }
}

TEST(NorraCli, ValidationMessagesAndStatuses) {
  TempDir dir;
  const std::string f = chain_file(dir);
  struct Case {
    std::vector<std::string> args;
    std::string err;  // exact stderr, or the prefix kFatal for a fatal stop
    int status;
  };
  const Case cases[] = {
      {{"-p", "DS-PR", "-f", f}, "Expected an argument with -a\n", 1},
      {{"-a", "3", "-f", f}, kFatal, 1},                // no -p
      {{"-a", "3x", "-p", "DX-CO", "-f", f}, kFatal, 1},  // number check before the task checks
      {{"-a", "", "-p", "DS-PR", "-f", f}, kFatal, 1},
      {{"-a", "+", "-p", "DS-PR", "-f", f}, kFatal, 1},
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
      {{"-a", "3", "-p", "DS-PR"}, kFatal, 1},  // no -f
  };
  for (const Case& c : cases) {
    auto r = norra(c.args);
    std::string where = c.args[0] + " " + c.args[1] + " " + (c.args.size() > 3 ? c.args[3] : "");
    EXPECT_EQ(r.out, "") << where;
    if (c.err == kFatal) {
      EXPECT_NE(r.status, 0) << where;
      EXPECT_EQ(r.err.rfind(kFatal, 0), 0u) << where << ": " << r.err;
    } else {
      EXPECT_EQ(r.status, c.status) << where;
      EXPECT_EQ(r.err, c.err) << where;
    }
  }
}

TEST(NorraCli, AcceptedSpellingsOfQueryAndProblem) {
  TempDir dir;
  const std::string f = chain_file(dir);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"-a", "+3", "-p", "DS-PR", "-f", f}, "YES\n"},
      {{"-a", "0003", "-p", "DS-PR", "-f", f}, "YES\n"},
      {{"-a", "3", "-p", "DC-CO-1", "-f", f}, "YES\n"},  // pieces after the second are ignored
      {{"--argument", "2", "--task", "DC-CO", "--input_AF", f}, "NO\n"},
      {{"-a", "2", "-p", "DS-PR", "-f", f, "--fo", "i23"}, "NO\n"},
      {{"-a", "2", "-p", "DS-PR", "-f", f, "--fo", "tgf"}, "NO\n"},
      {{"-a", "2", "-p", "DS-PR", "-f", f, "--fo", "APX"}, "NO\n"},  // only exactly "apx" selects apx
      {{"-a", "3", "-p", "DC-PR", "-f", f}, "YES\n"},                 // accepted though not listed
  };
  for (const Case& c : cases) {
    auto r = norra(c.args);
    EXPECT_EQ(r.status, 0) << c.args[1] << " " << c.args[3];
    EXPECT_EQ(r.out, c.out) << c.args[1] << " " << c.args[3];
    EXPECT_EQ(r.err, "") << c.args[1] << " " << c.args[3];
  }
}

}  // namespace
