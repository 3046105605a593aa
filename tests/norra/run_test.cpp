// End-to-end checks of a norra run: reader diagnostics, the grounded verdicts
// per problem, the -v line shapes and the rule that a fatal stop leaves
// standard output empty.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "i23_cases.h"
#include "run_process.h"

using testing_support::built_program;
using testing_support::run_process;
using testing_support::TempDir;

namespace {

const char kFatal[] = "norra: fatal: ";

testing_support::ProcessResult norra(const std::vector<std::string>& args) {
  return run_process(built_program("norra"), args);
}

testing_support::ProcessResult ask(const std::string& file, const std::string& problem, const std::string& arg,
                                   std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"-p", problem, "-a", arg, "-f", file};
  args.insert(args.end(), extra.begin(), extra.end());
  return norra(args);
}

// "<prefix><k>.<ext>"; built by appending (g++ 12 warns falsely on the
// operator+ chain with -Wrestrict).
std::string numbered(const char* prefix, int k, const char* ext) {
  std::string s = prefix;
  s += std::to_string(k);
  s += ext;
  return s;
}

// A fatal stop: non-zero, nothing on stdout, the diagnostic contains `what`.
void expect_fatal(const testing_support::ProcessResult& r, const std::string& what, const std::string& label) {
  EXPECT_NE(r.status, 0) << label;
  EXPECT_EQ(r.signal, 0) << label;
  EXPECT_EQ(r.out, "") << label;
  EXPECT_EQ(r.err.rfind(kFatal, 0), 0u) << label << ": " << r.err;
  EXPECT_NE(r.err.find(what), std::string::npos) << label << ": expected '" << what << "' in " << r.err;
}

// Every row of the grammar table: an accepted file answers, a refused one is
// a fatal stop with the same fault as the front solver reports.
TEST(NorraReader, GrammarTable) {
  TempDir dir;
  int k = 0;
  for (const testing_support::I23Case& c : testing_support::i23_cases()) {
    std::string path = dir.write(numbered("f", k++, ".i23"), c.content);
    auto r = ask(path, "DS-PR", "1");
    if (c.fault.empty()) {
      // "[]" is the only accepted row without arguments.
      if (c.se_gr == "[]") continue;
      EXPECT_EQ(r.status, 0) << c.name << r.err;
      EXPECT_TRUE(r.out == "YES\n" || r.out == "NO\n") << c.name << r.out;
      EXPECT_EQ(r.err, "") << c.name;
    } else {
      expect_fatal(r, path + ":" + c.fault, c.name);
      EXPECT_EQ(r.err, std::string(kFatal) + path + ":" + c.fault + "\n") << c.name;
    }
  }
}

TEST(NorraReader, HeaderBeyondMemoryStopsAtOnce) {
  TempDir dir;
  std::string path = dir.write("big.i23", "p af 2147483647\n1 2\n");
  expect_fatal(ask(path, "DC-CO", "1"),
               path + ":1: out of memory: a framework of 2147483647 arguments needs about 103.1 GB, more than this machine allows",
               "huge header");
}

TEST(NorraReader, UnreadableFileStopsWithTheSystemReason) {
  TempDir dir;
  expect_fatal(ask(dir.path() + "/missing.i23", "DS-PR", "1"),
               dir.path() + "/missing.i23: Should have been able to read the file: No such file or directory", "missing");
  expect_fatal(ask(dir.path(), "DS-PR", "1"), "Should have been able to read the file: Is a directory", "directory");
}

// Under apx and tgf -a is the argument's name as the file writes it; a file
// with an i23 header is i23 under every format word and takes numbers.
TEST(NorraReader, ApxAndTgfNameArgumentsAsTheFileDoes) {
  TempDir dir;
  // c -> b -> a: a is accepted, b rejected.
  std::string good = dir.write("g.apx", "arg(a).\narg( b ) .\narg(c).\n# comment\n\natt(c,b).\n att ( b , a ) . \n");
  EXPECT_EQ(ask(good, "DS-PR", "a", {"--fo", "apx"}).out, "YES\n");
  EXPECT_EQ(ask(good, "DS-PR", "b", {"--fo", "apx"}).out, "NO\n");
  EXPECT_EQ(ask(good, "DS-PR", "c", {"--fo", "apx"}).out, "YES\n");
  expect_fatal(ask(good, "DS-PR", "1", {"--fo", "apx"}), "-a '1' names no argument of " + good, "apx by position");
  expect_fatal(ask(good, "DS-PR", "B", {"--fo", "apx"}), "-a 'B' names no argument of " + good, "apx names are exact");
  // The same file read as i23 (any --fo but "apx" and "tgf") fails at its
  // first line; with a name as -a the option check stops it first.
  expect_fatal(ask(good, "DS-PR", "1", {"--fo", "APX"}), good + ":1: expected the problem line", "apx as i23");
  expect_fatal(ask(good, "DS-PR", "a", {"--fo", "APX"}), "-a 'a' is not an unsigned decimal argument number", "i23 name");
  // Names that look like numbers or options are names.
  std::string tgf = dir.write("g.tgf", "2\n-v\n1\n#\n1 -v\n-v 2\n");
  EXPECT_EQ(ask(tgf, "DS-PR", "1", {"--fo", "tgf"}).out, "YES\n");
  EXPECT_EQ(ask(tgf, "DS-PR", "-v", {"--fo", "tgf"}).out, "NO\n");
  EXPECT_EQ(ask(tgf, "DS-PR", "2", {"--fo", "tgf"}).out, "YES\n");
  expect_fatal(ask(tgf, "DS-PR", "3", {"--fo", "tgf"}), "-a '3' names no argument of " + tgf, "tgf n = 3");
  std::string header = dir.write("h.tgf", "p af 2\n1 2\n");
  EXPECT_EQ(ask(header, "DS-PR", "2", {"--fo", "tgf"}).out, "NO\n");
  expect_fatal(ask(header, "DS-PR", "x", {"--fo", "tgf"}), "-a 'x' is not an unsigned decimal argument number",
               "i23 under tgf");
  std::string bad = dir.write("b.tgf", "a\n#\na b\n");
  expect_fatal(ask(bad, "DS-PR", "1", {"--fo", "tgf"}), bad + ":3: attack names the undeclared argument 'b'", "tgf");
}

TEST(NorraRun, GroundedVerdictsPerProblem) {
  TempDir dir;
  const std::string chain = dir.write("chain.i23", "p af 3\n1 2\n2 3\n");
  const std::string chain_dup = dir.write("chain_dup.i23", "p af 3\n1 2\n1 2\n2 3\n2 3\n");
  const std::string self = dir.write("self.i23", "p af 1\n1 1\n");
  const std::string two_out = dir.write("two_out.i23", "p af 4\n3 1\n4 1\n1 2\n");
  const std::string self_plus = dir.write("self_plus.i23", "p af 3\n1 1\n2 3\n");
  struct Case {
    std::string file, problem, arg, out;
  };
  std::vector<Case> cases;
  for (const char* p : {"DC-CO", "DC-ST", "DC-SST", "DC-ID", "DS-PR", "DS-ST", "DS-SST", "DC-PR", "DS-CO", "DS-ID"}) {
    cases.push_back({chain, p, "1", "YES\n"});  // unattacked
    cases.push_back({chain, p, "3", "YES\n"});  // 1 IN, 2 OUT, 3 IN
    cases.push_back({chain, p, "2", "NO\n"});   // attacked by an IN argument
    cases.push_back({chain_dup, p, "3", "YES\n"});
    cases.push_back({chain_dup, p, "2", "NO\n"});
    cases.push_back({two_out, p, "2", "YES\n"});
    cases.push_back({two_out, p, "1", "NO\n"});
    cases.push_back({self_plus, p, "3", "NO\n"});
  }
  // The shortcut: credulous problems other than stable reject a self-attacker.
  for (const char* p : {"DC-CO", "DC-SST", "DC-ID", "DC-PR"}) cases.push_back({self, p, "1", "NO\n"});
  for (const Case& c : cases) {
    auto r = ask(c.file, c.problem, c.arg);
    EXPECT_EQ(r.status, 0) << c.file << " " << c.problem << " " << c.arg << r.err;
    EXPECT_EQ(r.out, c.out) << c.file << " " << c.problem << " " << c.arg;
    EXPECT_EQ(r.err, "") << c.file << " " << c.problem << " " << c.arg;
  }
}

// A query the grounded labelling leaves open reaches the classifier: one
// answer line, with four timing fields before the answer under -v.
void expect_classifier_path(const testing_support::ProcessResult& r, bool verbose, const std::string& label) {
  EXPECT_EQ(r.status, 0) << label << ": " << r.err;
  EXPECT_EQ(r.err, "") << label;
  const std::regex shape(verbose ? "([0-9]+(\\.[0-9]+)?;){4}(YES|NO)\n" : "(YES|NO)\n");
  EXPECT_TRUE(std::regex_match(r.out, shape)) << label << ": " << r.out;
}

TEST(NorraRun, UndecidedQueriesReachTheClassifier) {
  TempDir dir;
  const std::string mutual = dir.write("mutual.i23", "p af 2\n1 2\n2 1\n");
  const std::string self = dir.write("self.i23", "p af 1\n1 1\n");
  const std::string self_attacker = dir.write("sa.i23", "p af 2\n2 2\n2 1\n");
  for (const char* p : {"DC-CO", "DC-ST", "DC-SST", "DC-ID", "DS-PR", "DS-ST", "DS-SST"}) {
    for (bool verbose : {false, true}) {
      std::vector<std::string> v = verbose ? std::vector<std::string>{"-v"} : std::vector<std::string>{};
      expect_classifier_path(ask(mutual, p, "1", v), verbose, std::string("mutual ") + p);
      expect_classifier_path(ask(self_attacker, p, "1", v), verbose, std::string("2->2,2->1 ") + p);
    }
  }
  for (const char* p : {"DS-PR", "DC-ST", "DS-ST"}) expect_classifier_path(ask(self, p, "1"), false, p);
  // Problems without a network stop at the classifier when the grounded step cannot answer.
  for (const char* p : {"DS-CO", "DS-ID", "DC-PR"}) {
    // With -v the timing fields already composed are lost with the stop.
    expect_fatal(ask(mutual, p, "1", {"-v"}), "Unsupported semantics", p);
  }
}

TEST(NorraRun, VerboseLineShapes) {
  TempDir dir;
  const std::string chain = dir.write("chain.i23", "p af 3\n1 2\n2 3\n");
  const std::string self = dir.write("self.i23", "p af 1\n1 1\n");
  const std::string num = "[0-9]+(\\.[0-9]+)?;";
  struct Case {
    std::string file, problem, arg, shape;
  };
  const Case cases[] = {
      {chain, "DS-PR", "3", num + num + "None;YES\n"},
      {chain, "DC-ST", "2", num + num + "None;NO\n"},
      {self, "DC-CO", "1", num + "None;None;NO\n"},
  };
  for (const Case& c : cases) {
    for (const char* flag : {"-v", "--verbose"}) {
      auto r = ask(c.file, c.problem, c.arg, {flag});
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(std::regex_match(r.out, std::regex(c.shape))) << c.problem << " " << c.arg << ": " << r.out;
      EXPECT_EQ(r.err, "");
    }
  }
}

// Under a range of address-space limits a large framework either answers or
// ends in a fatal stop; none of the limits may abort the run. (2M arguments:
// the graph takes ~100 MB, the grounded and feature arrays ~50 MB more, so
// some limits let the reader through and fail a later step.)
TEST(NorraRun, MemoryExhaustionIsAFatalStopAtEveryStep) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address-space limit leaves no room for the sanitizer's shadow memory";
#endif
  TempDir dir;
  const std::string big = dir.write("big.i23", "p af 2000000\n1 2\n2 1\n");
  for (int mb = 80; mb <= 240; mb += 10) {
    const std::string limit = std::to_string(mb * 1024);
    auto r = run_process("/bin/sh", {"-c", "ulimit -v " + limit + " && exec \"$0\" -p DS-PR -a 1 -f \"$1\"",
                                     built_program("norra"), big});
    const std::string label = "ulimit -v " + limit;
    EXPECT_EQ(r.signal, 0) << label << ": " << r.err;
    if (r.status == 0) {
      EXPECT_TRUE(r.out == "YES\n" || r.out == "NO\n") << label << ": " << r.out;
    } else {
      expect_fatal(r, big + ":", label);
      EXPECT_NE(r.err.find("out of memory"), std::string::npos) << label << ": " << r.err;
    }
  }
}

TEST(NorraRun, OutOfRangeQueryLosesTheFileField) {
  TempDir dir;
  const std::string chain = dir.write("chain.i23", "p af 3\n1 2\n2 3\n");
  const std::string empty = dir.write("empty.i23", "p af 0\n");
  for (const auto& [file, arg] : std::vector<std::pair<std::string, std::string>>{
           {chain, "0"}, {chain, "4"}, {chain, "18446744073709551615"}, {empty, "1"}}) {
    expect_fatal(ask(file, "DS-PR", arg, {"-v"}), "index out of range", file + " -a " + arg);
  }
}

}  // namespace
