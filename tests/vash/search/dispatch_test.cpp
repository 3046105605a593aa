// End-to-end runs of the dispatch: the built vash-orvix on tiny files, with a
// stand-in `norra` (a shell script that prints its arguments one per line)
// placed first on PATH, so the exact hand-over words and the direct versus
// captured output can be checked. Also the hand-over in process, for the one
// failure that needs the process's own limits: no pipe can be made.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_process.h"
#include "dispatch/handover.h"

namespace {

using testing_support::ProcessResult;
using testing_support::RunOptions;
using testing_support::TempDir;

const char* const kMutual = "p af 2\n1 2\n2 1\n";            // 1 <-> 2: both credulously accepted
const char* const kOddCycle = "p af 3\n2 1\n3 2\n1 3\n";     // 1 on an odd cycle: refuted
const char* const kWithUnattacked = "p af 3\n1 2\n2 1\n";    // 1 <-> 2, 3 unattacked
const char* const kChain = "p af 3\n1 2\n2 3\n";             // grounded: 1 IN, 2 OUT, 3 IN
const char* const kSelfAttacker = "p af 2\n2 2\n2 1\n";      // 2 attacks itself and 1
// 1 attacked by 2, which attacks itself; 3 defends 1 and is in mutual attack with 4.
const char* const kDefended = "p af 4\n2 1\n2 2\n3 2\n3 4\n4 3\n";
// Five arguments, 5 <-> 4, the rest attacked by 4 or 5 and undecided.
const char* const kFive = "p af 5\n5 4\n4 5\n4 1\n4 2\n4 3\n";

const char* const kNotice =
    " is only supported by the approximate version of this solver (flag '-limit' must be set to value other "
    "than -1)\n";

class Dispatch : public ::testing::Test {
 protected:
  // A stand-in norra in its own folder; PATH puts that folder first.
  void SetUp() override {
    const std::string script = dir_.write("bin/norra", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    chmod(script.c_str(), 0755);
    path_env_ = "PATH=" + dir_.path() + "/bin:/usr/bin:/bin";
  }

  ProcessResult run(const std::vector<std::string>& args, const std::string& path_env = "") {
    RunOptions options;
    options.env_set = {path_env.empty() ? path_env_ : path_env};
    return testing_support::run_process(testing_support::built_program("vash-orvix"), args, options);
  }

  // The stand-in's output for a hand-over.
  static std::string words(const std::string& problem, const std::string& query, const std::string& file) {
    return "-p\n" + problem + "\n-a\n" + query + "\n-f\n" + file + "\n";
  }

  TempDir dir_;
  std::string path_env_;
};

struct RouteCase {
  std::string name;
  const char* file;
  std::vector<std::string> args;  // after -f FILE
  std::string out;                // exact standard output; "<handover>" / "<captured>" for the stand-in
  int status;
};

TEST_F(Dispatch, Routes) {
  const std::vector<RouteCase> cases = {
      // Budgeted search, credulous problems.
      {"DC-CO accepted without budget", kMutual, {"-p", "DC-CO", "-a", "1"}, "YES\n", 0},
      {"DC-PR refuted without budget", kOddCycle, {"-p", "DC-PR", "-a", "1"}, "NO\n", 0},
      {"DC-SST with a step budget", kMutual, {"-p", "DC-SST", "-a", "2", "-limit", "5"}, "YES\n", 0},
      {"DC-CO budget exhausted: direct hand-over", kMutual, {"-p", "DC-CO", "-a", "1", "-limit", "0"}, "<handover>", 0},
      {"non-numeric time limit is 0 seconds", kMutual, {"-p", "DC-CO", "-a", "1", "-time-limit", "soon"}, "<handover>", 0},
      {"negative step budget is undecided, not refuted", kOddCycle, {"-p", "DC-CO", "-a", "1", "-limit", "-5"}, "<handover>", 0},
      // Notice gate: no budget and not DC-CO / DC-PR.
      {"DS-PR needs a budget", kMutual, {"-p", "DS-PR", "-a", "1"}, std::string("The problem DS-PR") + kNotice, 0},
      {"DC-STG needs a budget", kMutual, {"-p", "DC-STG", "-a", "1"}, std::string("The problem DC-STG") + kNotice, 0},
      {"DS-CO undecided is NO without any search", kWithUnattacked, {"-p", "DS-CO", "-a", "1"}, "NO\n", 0},
      {"DS-CO undecided is NO whatever the budget", kWithUnattacked, {"-p", "DS-CO", "-a", "1", "-limit", "0", "-mode", "1"},
       "NO\n", 0},
      {"limit scaled to -1 is no budget", kMutual, {"-p", "DS-ID", "-a", "1", "-limit", "-1", "-mode", "1"},
       std::string("The problem DS-ID") + kNotice, 0},
      // Stable problems answered from the grounded labelling once a budget is set.
      {"DS-ST IN query", kChain, {"-p", "DS-ST", "-a", "3", "-time-limit", "5"}, "YES\n", 0},
      {"DC-ST OUT query", kChain, {"-p", "DC-ST", "-a", "2", "-limit", "3"}, "NO\n", 0},
      {"DC-ST undecided query is searched", kMutual, {"-p", "DC-ST", "-a", "1", "-limit", "3"}, "YES\n", 0},
      // Skeptical route of the budgeted search.
      {"DS-PR refuted query", kOddCycle, {"-p", "DS-PR", "-a", "1", "-time-limit", "10"}, "NO\n", 0},
      {"DS-PR accepted attacker", kMutual, {"-p", "DS-PR", "-a", "1", "-time-limit", "10"}, "NO\n", 0},
      {"DS-PR time budget 0 reaches the attackers' searches", kMutual, {"-p", "DS-PR", "-a", "1", "-time-limit", "0"},
       "<captured>", 0},
      {"DS-PR no attacker accepted: captured hand-over", kSelfAttacker, {"-p", "DS-PR", "-a", "1", "-limit", "0"},
       "<captured>", 0},
      {"DC-ID takes the skeptical route", kSelfAttacker, {"-p", "DC-ID", "-a", "1", "-limit", "0"}, "<captured>", 0},
      {"skeptical query refuted within half the budget", kSelfAttacker, {"-p", "DC-ID", "-a", "1", "-limit", "4"},
       "NO\n", 0},
      // Depth-bounded check.
      {"mode 1 credulous accepted", kMutual, {"-p", "DC-CO", "-a", "1", "-mode", "1"}, "YES\n", 0},
      {"mode 1 credulous refuted", kOddCycle, {"-p", "DC-CO", "-a", "1", "-mode", "1", "-idfs", "1"}, "NO\n", 0},
      {"mode 1 depth 0 cut off", kFive, {"-p", "DC-CO", "-a", "1", "-mode", "1", "-limit", "0"}, "NO\n", 0},
      {"mode 1 deepening to depth 1", kFive, {"-p", "DC-CO", "-a", "1", "-mode", "1", "-idfs", "1", "-limit", "1"},
       "YES\n", 0},
      {"mode 1 deepening up to N without a limit", kFive, {"-p", "DC-CO", "-a", "1", "-mode", "1", "-idfs", "7"},
       "YES\n", 0},
      {"mode 2 skeptical: YES once no attacker is accepted", kDefended, {"-p", "DS-PR", "-a", "1", "-mode", "2", "-limit", "3"},
       "YES\n", 0},
      {"mode 1 skeptical, attacker accepted", kMutual, {"-p", "DS-PR", "-a", "1", "-mode", "1", "-limit", "3"}, "NO\n", 0},
      {"mode 1 skeptical, query refuted", kSelfAttacker, {"-p", "DS-PR", "-a", "1", "-mode", "1", "-limit", "3"}, "NO\n",
       0},
  };
  for (const RouteCase& c : cases) {
    const std::string file = dir_.write("f.i23", c.file);
    std::vector<std::string> args = {"-f", file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string expected = c.out;
    const std::string query = c.args[3];
    if (expected == "<handover>") expected = words(c.args[1], query, file);
    if (expected == "<captured>") expected = words(c.args[1], query, file) + "\n";
    const ProcessResult r = run(args);
    EXPECT_EQ(r.out, expected) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

TEST_F(Dispatch, HandOverWordsAndPathsReachNorraUnchanged) {
  // Query index 4 becomes "5"; the path is one word whatever it contains.
  const std::string odd_name = "dir with space/a b;$(touch pwned) `id` 'q\" & | >x.i23";
  const std::string file = dir_.write(odd_name, kFive);
  RunOptions options;
  options.env_set = {path_env_};
  options.cwd = dir_.path();
  for (const std::string& path : {odd_name, file}) {
    const ProcessResult r = testing_support::run_process(
        testing_support::built_program("vash-orvix"), {"-p", "DC-CO", "-f", path, "-a", "5", "-limit", "0"}, options);
    EXPECT_EQ(r.out, words("DC-CO", "5", path));
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/x.i23"));
}

TEST_F(Dispatch, MissingOrFailingNorra) {
  const std::string file = dir_.write("f.i23", kSelfAttacker);
  const std::string empty_dir = "PATH=" + dir_.path() + "/nothing";
  std::filesystem::create_directories(dir_.path() + "/nothing");
  const std::string not_executable = dir_.write("plain/norra", "#!/bin/sh\necho YES\n");
  chmod(not_executable.c_str(), 0644);
  const std::string failing = dir_.write("failing/norra", "#!/bin/sh\necho NO\necho oops >&2\nexit 3\n");
  chmod(failing.c_str(), 0755);
  struct Case {
    std::string path_env, problem, out, err;
  };
  const std::vector<Case> cases = {
      {empty_dir, "DC-CO", "", ""},
      {empty_dir, "DS-PR", "\n", ""},
      {"PATH=" + dir_.path() + "/plain", "DC-CO", "", ""},
      {"PATH=" + dir_.path() + "/plain", "DS-PR", "\n", ""},
      // The child's exit status is ignored; its standard error passes through.
      {"PATH=" + dir_.path() + "/failing", "DC-CO", "NO\n", "oops\n"},
      {"PATH=" + dir_.path() + "/failing", "DS-PR", "NO\n\n", "oops\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run({"-p", c.problem, "-f", file, "-a", "1", "-limit", "0"}, c.path_env);
    EXPECT_EQ(r.out, c.out) << c.path_env << " " << c.problem;
    EXPECT_EQ(r.err, c.err) << c.path_env << " " << c.problem;
    EXPECT_EQ(r.status, 0) << c.path_env << " " << c.problem;
  }
}

TEST_F(Dispatch, FailedConversionsEndTheRun) {
  const std::string file = dir_.write("f.i23", kMutual);
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-mode", "x"}, "vash-orvix: stoi: invalid value 'x' for option -mode\n"},
      {{"-limit", "12345678901"}, "vash-orvix: stoi: value '12345678901' out of range for option -limit\n"},
      {{"-idfs", "on"}, "vash-orvix: stoi: invalid value 'on' for option -idfs\n"},
  };
  for (const auto& [extra, err] : cases) {
    std::vector<std::string> args = {"-p", "DC-CO", "-f", file, "-a", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProcessResult r = run(args);
    EXPECT_EQ(r.out, "") << extra[0];
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, 1) << extra[0];
    EXPECT_EQ(r.signal, 0) << extra[0];
  }
}

TEST(HandOver, NoPipeIsAFailure) {
  // With the descriptor limit at the lowest free descriptor, no pipe can be made.
  const int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const bool ok = vash::hand_over("true", vash::DS_PR, 0, "x.i23", vash::ChildOutput::captured);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_FALSE(ok);
}

}  // namespace
