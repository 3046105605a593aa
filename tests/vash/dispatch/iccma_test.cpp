// End-to-end runs of the ICCMA forms with exact streams and status: the SE
// tasks of the engine, the certificate form, -queries from a file and from
// standard input with their errors, and the batch hand-over to a stand-in
// norra (one that answers every line, one that fails).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "run_process.h"

namespace {

using testing_support::ProcessResult;
using testing_support::RunOptions;
using testing_support::TempDir;

// Nothing here is unattacked, so the grounded extension is empty; that is why SE-GR and the DS-CO
// NO expect a bare "w" line. Both {1} and {2} are preferred, and the SE-PR case pins that [1] is
// the one printed.
const char* const kMutual = "p af 2\n1 2\n2 1\n";                // 1 <-> 2
// Each argument is in exactly one of the two stable extensions, so every skeptical query is NO and
// the other extension is its counterexample: DS-PR for 1 shows "w 2 4".
const char* const kSample = "p af 4\n1 2\n2 1\n2 3\n3 4\n";      // stable {1,3} and {2,4}
const char* const kChoice = "p af 4\n2 1\n3 2\n4 2\n3 4\n4 3\n";  // 1 in both preferred {1,3}, {1,4}
// No non-empty set defends itself in this cycle, so the semi-stable extension is empty, and DS-ST
// is YES for every argument because there is no stable extension to refute it.
const char* const kOdd = "p af 3\n1 2\n2 3\n3 1\n";              // no stable extension
// The preferred extensions are {a,c} and {b}. They share nothing, so the ideal extension is empty
// and SE-ID expects "[]".
const char* const kNames = "arg(a).\narg(b).\narg(c).\natt(a,b).\natt(b,a).\natt(b,c).\n";

struct Case {
  const char* name;
  const char* file;  // i23 text, or apx text when args hold -fo apx
  // Only an element that is exactly "<Q>" is replaced; the token inside a longer argument would be
  // passed on as it stands.
  std::vector<std::string> args;  // after -f FILE; "<Q>" stands for the queries file
  std::string input;              // standard input
  std::string out, err;           // exact streams; "<Q>" in err stands for the queries file's path
  int status;
};

// GoogleTest builds a new fixture for every TEST_F, so tests share no directory; the cases within
// one test do share it and overwrite each other's input files.
class Iccma : public ::testing::Test {
 protected:
  // `norra` stand-ins: "answering" prints "ARG YES" per line, "failing" exits 1.
  std::string path_with(const char* kind) {
    // read puts the first word of a line in a and the rest in facts, so "1 x y" is answered "1
    // YES". The loop ends with the input. Any kind other than "answering" gets the failing script.
    const std::string body = std::string(kind) == "answering"
                                 ? "#!/bin/sh\nwhile read a facts; do echo \"$a YES\"; done\n"
                                 : "#!/bin/sh\nexit 1\n";
    const std::string script = dir_.write(std::string(kind) + "/norra", body);
    // A PATH lookup runs only files with the execute bit.
    chmod(script.c_str(), 0755);
    return "PATH=" + dir_.path() + "/" + kind + ":/usr/bin:/bin";
  }

  // Runs the cases in order, one process each. The checks are EXPECTs labelled with the case name,
  // so one mismatch does not hide the results of later cases.
  void check(const std::vector<Case>& cases, const std::string& path_env) {
    for (const Case& c : cases) {
      // This compares the text, not the pointer, and picks only the file name. The format is still
      // chosen by the case's own -fo apx.
      const std::string file = dir_.write(std::string(c.file) == kNames ? "f.apx" : "f.i23", c.file);
      // The queries are deliberately out of numeric order: the expected "2 YES" before "1 YES"
      // shows that answers follow the file and are not sorted.
      const std::string queries = dir_.write("q.txt", "2\n1\n");
      std::vector<std::string> args = {"-f", file};
      for (const std::string& a : c.args) args.push_back(a == "<Q>" ? queries : a);
      std::string err = c.err;
      // Replaces the first "<Q>" only; 3 is the token's length. Text without the token is compared
      // unchanged.
      if (const size_t at = err.find("<Q>"); at != std::string::npos) err.replace(at, 3, queries);
      RunOptions options;
      options.env_set = {path_env};
      options.stdin_text = c.input;
      const ProcessResult r = testing_support::run_process(testing_support::built_program("vash-orvix"), args, options);
      EXPECT_EQ(r.out, c.out) << c.name;
      EXPECT_EQ(r.err, err) << c.name;
      EXPECT_EQ(r.status, c.status) << c.name;
    }
  }

  TempDir dir_;
};

// With a norra that fails, status 0 here means the answer did not come from it. The budget cases
// expect the program's own message instead of one about norra, so they also show that SE tasks and
// -cert are not handed over.
TEST_F(Iccma, ExtensionsAndCertificates) {
  check(
      {
          {"SE-PR", kSample, {"-p", "SE-PR"}, "", "[1,3]\n", "", 0},
          {"SE-ST in the certificate form", kSample, {"-p", "SE-ST", "-cert", "1"}, "", "w 2 4\n", "", 0},
          {"SE-ST without a stable extension", kOdd, {"-p", "SE-ST"}, "", "NO\n", "", 0},
          {"SE-SST of an odd cycle is empty", kOdd, {"-p", "SE-SST", "-cert", "1"}, "", "w\n", "", 0},
          {"SE-ID with names", kNames, {"-p", "SE-ID", "-fo", "apx"}, "", "[]\n", "", 0},
          {"SE-PR explained", kMutual, {"-p", "SE-PR", "-explain", "1"}, "", "[1]\n",
           "c exact: preferred extension of the exact engine\n", 0},
          {"SE budget spent", kMutual, {"-p", "SE-PR", "-limit", "-5"}, "", "",
           "vash-orvix: no answer within the budget\n", 1},
          {"DC-CO YES with a complete extension", kNames, {"-p", "DC-CO", "-fo", "apx", "-a", "c", "-cert", "1"}, "",
           "YES\nw a c\n", "", 0},
          {"DS-PR NO with a preferred extension", kSample, {"-p", "DS-PR", "-a", "1", "-cert", "1"}, "", "NO\nw 2 4\n",
           "", 0},
          {"DC-ID NO has no certificate", kMutual, {"-p", "DC-ID", "-a", "1", "-cert", "1"}, "", "NO\n", "", 0},
          {"DS-ST YES without a stable extension", kOdd, {"-p", "DS-ST", "-a", "1", "-cert", "1"}, "", "YES\n", "", 0},
          {"DS-CO NO names the grounded extension", kMutual, {"-p", "DS-CO", "-a", "1", "-cert", "1"}, "", "NO\nw\n",
           "", 0},
          {"SE-GR in the certificate form", kMutual, {"-p", "SE-GR", "-cert", "1"}, "", "w\n", "", 0},
          {"-cert explained", kSample, {"-p", "DC-ST", "-a", "3", "-cert", "1", "-explain", "1"}, "", "YES\nw 1 3\n",
           "c exact: stable extension [1,3] contains 3\n", 0},
          // 1 needs one of 3 and 4 against 2: no step, no proof (propagation
          // alone settles the mutual attack).
          {"-cert: budget spent, nothing handed over", kChoice, {"-p", "DS-PR", "-a", "1", "-cert", "1", "-limit", "-5"},
           "", "", "vash-orvix: no exact answer within the budget\n", 1},
          {"-cert value that does not convert", kMutual, {"-p", "DC-CO", "-a", "1", "-cert", "x"}, "", "",
           "vash-orvix: stoi: invalid value 'x' for option -cert\n", 1},
          {"plain DS-PR is exact", kSample, {"-p", "DS-PR", "-a", "1"}, "", "NO\n", "", 0},
      },
      path_with("failing"));
}

// Pins how queries are read: "\r\n" endings are accepted, a last line without a newline counts,
// and a repeated query is answered again. In the bad-line case the valid query 1 prints nothing,
// so all lines must be checked before the first answer. Empty input is a success with no output.
TEST_F(Iccma, ManyQueries) {
  check(
      {
          {"from a file", kSample, {"-p", "DC-ST", "-queries", "<Q>"}, "", "2 YES\n1 YES\n", "", 0},
          {"from standard input, certificates", kSample, {"-p", "DS-ST", "-queries", "-", "-cert", "1"}, "3\n4\r\n",
           "3 NO\nw 2 4\n4 NO\nw 1 3\n", "", 0},
          {"explained, one line per query", kMutual, {"-p", "DC-CO", "-queries", "-", "-explain", "1"}, "2\n2",
           "2 YES\n2 YES\n", "2 c exact: admissible set [2] contains 2\n2 c exact: admissible set [2] contains 2\n", 0},
          {"names", kNames, {"-p", "DC-CO", "-fo", "apx", "-queries", "-"}, "c\nb\n", "c YES\nb YES\n", "", 0},
          {"a bad line ends the run before any answer", kSample, {"-p", "DC-CO", "-queries", "-"}, "1\n9\n2\n", "",
           "vash-orvix: standard input:2: query argument '9' is not an argument of the framework (1..4)\n", 1},
          {"an empty line is a bad line", kSample, {"-p", "DC-CO", "-queries", "-"}, "1\n\n", "",
           "vash-orvix: standard input:2: query argument '' is not an argument of the framework (1..4)\n", 1},
          {"a missing queries file", kSample, {"-p", "DC-CO", "-queries", "/nonexistent/q"}, "", "",
           "vash-orvix: /nonexistent/q: cannot open the queries file: No such file or directory\n", 1},
          {"no query for an SE task", kSample, {"-p", "SE-PR", "-queries", "<Q>"}, "",
           "The problem SE-PR takes no query (parameter '-queries')\n", "", 1},
          {"no queries at all", kSample, {"-p", "DC-CO", "-queries", "-"}, "", "", "", 0},
      },
      path_with("failing"));
}

TEST_F(Iccma, BatchHandOver) {
  // -limit -5 stops every search at once: every open query goes to the one norra batch.
  check({{"every open query answered by one batch run", kSample, {"-p", "DS-PR", "-queries", "-", "-limit", "-5"},
          "1\n3\n", "1 YES\n3 YES\n", "", 0}},
        path_with("answering"));
  // Same queries with a failing norra: standard output must stay empty, and the message carries
  // the exit status of the script.
  check({{"a failing batch ends the run", kSample, {"-p", "DS-PR", "-queries", "-", "-limit", "-5"}, "1\n3\n", "",
          "vash-orvix: no answer from norra: it exited with status 1\n", 1}},
        path_with("failing"));
}

}  // namespace
