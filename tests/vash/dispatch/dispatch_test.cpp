// End-to-end runs of the dispatch: the built vash-orvix on tiny files, with a
// stand-in `norra` (a shell script that prints its arguments one per line on
// standard error, which passes through, and answers YES) placed first on
// PATH, so the exact hand-over words and the direct versus captured output
// can be checked; copies of vash-orvix in folders of their
// own for the failures of the hand-over and the look-up beside the program.
// Also the hand-over in process, for the one failure that needs the process's
// own limits: no pipe can be made.
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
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
// 1 <- 2 <- 3 <-> 4, 2 and 4 attacking themselves: {1, 3} is the only
// preferred extension, and no admissible set attacks it.
const char* const kUnattackedDefence = "p af 4\n2 1\n2 2\n3 2\n4 3\n3 4\n4 4\n";
// Five arguments, 5 <-> 4, the rest attacked by 4 or 5 and undecided.
const char* const kFive = "p af 5\n5 4\n4 5\n4 1\n4 2\n4 3\n";

// The facts of a hand-over at "-limit 0": no step was made, the searches were stopped.
const char* const kCredulousStopped = "route=credulous,budget=steps,steps=0,query=stopped,attackers=skipped";
const char* const kSkepticalStopped = "route=skeptical,budget=steps,steps=0,query=stopped,attackers=stopped";

const char* const kNotice =
    " is only supported by the approximate version of this solver (flag '-limit' must be set to value other "
    "than -1)\n";

class Dispatch : public ::testing::Test {
 protected:
  // A stand-in norra in its own folder; PATH puts that folder first.
  void SetUp() override {
    const std::string script =
        dir_.write("bin/norra", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >&2; done\necho YES\n");
    chmod(script.c_str(), 0755);
    path_env_ = "PATH=" + dir_.path() + "/bin:/usr/bin:/bin";
  }

  ProcessResult run(const std::vector<std::string>& args, const std::string& path_env = "") {
    RunOptions options;
    options.env_set = {path_env.empty() ? path_env_ : path_env};
    return testing_support::run_process(testing_support::built_program("vash-orvix"), args, options);
  }

  // The stand-in's output for a hand-over: the query's words, then the facts
  // the route passes.
  static std::string words(const std::string& problem, const std::string& query, const std::string& file,
                           const std::string& facts) {
    return "-p\n" + problem + "\n-a\n" + query + "\n-f\n" + file + "\n--handover-facts\n" + facts + "\n";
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
  std::string err = "";           // exact standard error, but for the stand-in's words
};

TEST_F(Dispatch, Routes) {
  const std::vector<RouteCase> cases = {
      // Budgeted search, credulous problems.
      {"DC-CO accepted without budget", kMutual, {"-p", "DC-CO", "-a", "1"}, "YES\n", 0},
      {"DC-PR refuted without budget", kOddCycle, {"-p", "DC-PR", "-a", "1"}, "NO\n", 0},
      {"DC-SST with a step budget", kMutual, {"-p", "DC-SST", "-a", "2", "-limit", "5"}, "YES\n", 0},
      {"DC-CO budget exhausted: direct hand-over", kMutual, {"-p", "DC-CO", "-a", "1", "-limit", "0"}, "<handover>", 0},
      {"non-numeric time limit is an error", kMutual, {"-p", "DC-CO", "-a", "1", "-time-limit", "soon"}, "", 1,
       "vash-orvix: invalid value 'soon' for option -time-limit: expected a number of seconds\n"},
      {"negative step budget is undecided, not refuted", kOddCycle, {"-p", "DC-CO", "-a", "1", "-limit", "-5"}, "<handover>", 0},
      // No budget: every problem is answered exactly (once a notice with status 0).
      {"DS-PR without a budget is exact", kMutual, {"-p", "DS-PR", "-a", "1"}, "NO\n", 0},
      {"DC-STG without a budget is exact", kMutual, {"-p", "DC-STG", "-a", "1"}, "YES\n", 0},
      {"DS-CO undecided is NO without any search", kWithUnattacked, {"-p", "DS-CO", "-a", "1"}, "NO\n", 0},
      {"DS-CO undecided is NO whatever the budget", kWithUnattacked, {"-p", "DS-CO", "-a", "1", "-limit", "0", "-mode", "1"},
       "NO\n", 0},
      {"limit scaled to -1 is no budget", kMutual, {"-p", "DS-ID", "-a", "1", "-limit", "-1", "-mode", "1"}, "NO\n", 0},
      // Stable problems answered from the grounded labelling once a budget is set.
      {"DS-ST IN query", kChain, {"-p", "DS-ST", "-a", "3", "-time-limit", "5"}, "YES\n", 0},
      {"DC-ST OUT query", kChain, {"-p", "DC-ST", "-a", "2", "-limit", "3"}, "NO\n", 0},
      {"DC-ST undecided query is searched", kMutual, {"-p", "DC-ST", "-a", "1", "-limit", "3"}, "YES\n", 0},
      // Skeptical route of the budgeted search.
      {"DS-PR refuted query", kOddCycle, {"-p", "DS-PR", "-a", "1", "-time-limit", "10"}, "NO\n", 0},
      {"DS-PR accepted attacker", kMutual, {"-p", "DS-PR", "-a", "1", "-time-limit", "10"}, "NO\n", 0},
      // 0 seconds for the whole run leave nothing for norra: no search, no child.
      {"DS-PR time budget 0 is too short", kMutual, {"-p", "DS-PR", "-a", "1", "-time-limit", "0"}, "", 1,
       "vash-orvix: the time limit is too short for this framework (norra needs about 0.08 s)\n"},
      {"DS-PR no attacker accepted: captured hand-over", kSelfAttacker, {"-p", "DS-PR", "-a", "1", "-limit", "0"},
       "<captured>", 0},
      // With -limit alone the attackers share the half the query did not get:
      // 1 * sqrt(2) = 1 step, none for the query, one for the single attacker.
      {"DS-PR attacker accepted within its step share", kMutual, {"-p", "DS-PR", "-a", "1", "-limit", "1"}, "NO\n", 0},
      {"DS-PR step budget 0 bounds the attackers too", kMutual, {"-p", "DS-PR", "-a", "1", "-limit", "0"},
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
    std::string err = c.err;
    const std::string query = c.args[3];
    if (expected == "<handover>" || expected == "<captured>") {
      err = words(c.args[1], query, file, expected == "<handover>" ? kCredulousStopped : kSkepticalStopped);
      expected = expected == "<handover>" ? "YES\n" : "YES\n\n";
    }
    const ProcessResult r = run(args);
    EXPECT_EQ(r.out, expected) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(r.err, err) << c.name;
    } else {  // the child, ended at once, may or may not have written its words first
      EXPECT_TRUE(r.err.size() >= err.size() && r.err.compare(r.err.size() - err.size(), err.size(), err) == 0)
          << c.name << ": " << r.err;
    }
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
    EXPECT_EQ(r.err, words("DC-CO", "5", path, kCredulousStopped));
    EXPECT_EQ(r.out, "YES\n");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/x.i23"));
}

// Every problem that can reach a hand-over, with the words the stand-in gets
// and the route: credulous problems pass the answer on as it is, the others
// add an empty line. DS-ID is asked as DC-ID, DC-STG and DS-STG as DC-SST and
// DS-SST; every other code goes unchanged.
TEST_F(Dispatch, HandOverWordsPerProblem) {
  struct Case {
    std::string problem, asked;
    bool captured;
  };
  const std::vector<Case> cases = {
      {"DC-CO", "DC-CO", false},  {"DC-PR", "DC-PR", false},   {"DC-ST", "DC-ST", false},
      {"DC-SST", "DC-SST", false}, {"DC-STG", "DC-SST", false}, {"DC-ID", "DC-ID", true},
      {"DS-PR", "DS-PR", true},   {"DS-ST", "DS-ST", true},    {"DS-SST", "DS-SST", true},
      {"DS-STG", "DS-SST", true}, {"DS-ID", "DC-ID", true},
  };
  const std::string file = dir_.write("f.i23", kSelfAttacker);
  for (const Case& c : cases) {
    const ProcessResult r = run({"-p", c.problem, "-f", file, "-a", "1", "-limit", "0"});
    EXPECT_EQ(r.out, c.captured ? "YES\n\n" : "YES\n") << c.problem;
    EXPECT_EQ(r.err, words(c.asked, "1", file, c.captured ? kSkepticalStopped : kCredulousStopped)) << c.problem;
    EXPECT_EQ(r.status, 0) << c.problem;
  }
}

// The facts each route passes say what it found. kDefended: 1 is attacked only
// by the self-attacker 2 and defended by 3, so the query's own search finds
// {1, 3} and the attacker's search ends with no set, while 4, which attacks
// 3, is in the admissible set {4} (defence found); the exact route at
// "-limit 0" is stopped before its first step (on kChoice, where 1 needs one
// of 3 and 4, a choice propagation alone cannot make); both bounds given say
// "both". The exact route adds where the engine stopped and what it had
// found, each on a framework where that is so: {3} is the only stable
// extension of the first (so DC-ST of 1 is open until one holding 1 is ruled
// out) and {1} is admissible; the self-attacker 3 of the second leaves no
// stable extension, so DC-SST goes on to the range-maximal loop; in the third
// 1 is in an admissible set and no admissible set holds an attacker, so
// DS-PR is left in the counterexample loop; in the fourth DC-ID of 1 is left
// asking whether 4 or 6, which attack the defenders 3 and 5 of 1, are accepted.
TEST_F(Dispatch, HandOverFactsSayWhatTheRouteFound) {
  struct Case {
    std::vector<std::string> args;  // after -f FILE
    std::string facts;
    const char* file = nullptr;     // the framework; kDefended, or kChoice with -sound, when null
  };
  const std::vector<Case> cases = {
      {{"-p", "DS-PR", "-a", "1", "-limit", "10"},
       "route=skeptical,budget=steps,steps=4,query=found,attackers=refuted,defence=found"},
      {{"-p", "DS-SST", "-a", "1", "-limit", "10", "-time-limit", "30"},
       "route=skeptical,budget=both,steps=4,query=found,attackers=refuted,defence=found"},
      // The defence check: 3 defends 1 from the self-attacker 2 and is
      // attacked only by the self-attacker 4, so {1, 3} is attacked by no
      // admissible set (refuted); at -limit 2 the four steps are spent first
      // (stopped); a stage query is never checked.
      {{"-p", "DS-PR", "-a", "1", "-limit", "10"},
       "route=skeptical,budget=steps,steps=4,query=found,attackers=refuted,defence=refuted", kUnattackedDefence},
      {{"-p", "DC-ID", "-a", "1", "-limit", "10"},
       "route=skeptical,budget=steps,steps=4,query=found,attackers=refuted,defence=refuted", kUnattackedDefence},
      {{"-p", "DS-PR", "-a", "1", "-limit", "2"},
       "route=skeptical,budget=steps,steps=4,query=found,attackers=refuted,defence=stopped", kUnattackedDefence},
      {{"-p", "DS-STG", "-a", "1", "-limit", "10"},
       "route=skeptical,budget=steps,steps=3,query=found,attackers=refuted", kUnattackedDefence},
      {{"-p", "DS-PR", "-a", "1", "-limit", "0", "-sound", "1"},
       "route=exact,budget=steps,steps=0,query=stopped,attackers=stopped,phase=admissible,stable=unknown,admissible=unknown"},
      {{"-p", "DC-CO", "-a", "1", "-limit", "0", "-sound", "1"},
       "route=exact,budget=steps,steps=0,query=stopped,attackers=skipped,phase=admissible,stable=unknown,admissible=unknown"},
      // The engine alone answers DS-ST: no admissibility search ran. The
      // query's ancestors {1, 2} have a stable labelling without it (found by
      // propagation), which says nothing about 3 and 4, so the existence
      // question on the whole part is what the budget stops.
      {{"-p", "DS-ST", "-a", "1", "-limit", "0", "-sound", "1"},
       "route=exact,budget=steps,steps=0,query=skipped,attackers=skipped,phase=stable,stable=unknown,admissible=unknown",
       "p af 4\n1 2\n2 1\n3 4\n4 3\n"},
      {{"-p", "DC-ST", "-a", "1", "-limit", "1", "-sound", "1"},
       "route=exact,budget=steps,steps=1,query=skipped,attackers=skipped,phase=stable,stable=found,admissible=found",
       "p af 3\n1 3\n2 2\n3 1\n3 2\n"},
      {{"-p", "DC-SST", "-a", "1", "-limit", "2", "-sound", "1"},
       "route=exact,budget=steps,steps=3,query=skipped,attackers=skipped,phase=range,stable=none,admissible=found",
       "p af 3\n1 2\n2 1\n3 3\n"},
      {{"-p", "DS-PR", "-a", "1", "-limit", "2", "-sound", "1"},
       "route=exact,budget=steps,steps=4,query=found,attackers=stopped,phase=counterexample,stable=unknown,"
       "admissible=found",
       "p af 6\n1 3\n1 5\n2 3\n2 5\n3 1\n3 2\n5 3\n"},
      {{"-p", "DC-ID", "-a", "1", "-limit", "2", "-sound", "1"},
       "route=exact,budget=steps,steps=4,query=stopped,attackers=stopped,phase=ideal,stable=unknown,admissible=found",
       "p af 6\n2 1\n2 2\n3 2\n5 2\n3 4\n4 3\n5 6\n6 5\n"},
  };
  const std::string file = dir_.write("f.i23", kDefended);
  const std::string choice = dir_.write("c.i23", "p af 4\n2 1\n3 2\n4 2\n3 4\n4 3\n");
  int own = 0;
  for (const Case& c : cases) {
    const bool sound = std::find(c.args.begin(), c.args.end(), "-sound") != c.args.end();
    const std::string used =
        c.file != nullptr ? dir_.write("own" + std::to_string(own++) + ".i23", c.file) : sound ? choice : file;
    std::vector<std::string> args = {"-f", used};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = run(args);
    const std::string problem = c.args[1];
    EXPECT_EQ(r.err, words(problem == "DS-STG" ? "DS-SST" : problem, "1", used, c.facts)) << problem;
    EXPECT_EQ(r.out, problem.rfind("DC-", 0) == 0 && problem != "DC-ID" ? "YES\n" : "YES\n\n") << problem;
    EXPECT_EQ(r.status, 0) << problem;
  }
}

// A copy of vash-orvix alone in its own folder, so that no norra sits beside it.
class HandOverFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() + "/solo");
    solo_ = dir_.path() + "/solo/vash-orvix";
    std::filesystem::copy_file(testing_support::built_program("vash-orvix"), solo_);
    chmod(solo_.c_str(), 0755);
    file_ = dir_.write("f.i23", kSelfAttacker);
  }

  // A folder holding a `norra` script with `body` and `mode`; returns the folder.
  std::string norra_in(const std::string& folder, const std::string& body, mode_t mode = 0755) {
    const std::string script = dir_.write(folder + "/norra", "#!/bin/sh\n" + body);
    chmod(script.c_str(), mode);
    return dir_.path() + "/" + folder;
  }

  ProcessResult run(const std::string& program, const std::string& problem, const std::string& path_dir) {
    RunOptions options;
    options.env_set = {"PATH=" + path_dir};
    return testing_support::run_process(program, {"-p", problem, "-f", file_, "-a", "1", "-limit", "0"}, options);
  }

  TempDir dir_;
  std::string solo_, file_;
};

TEST_F(HandOverFailure, EveryFailureIsStatusOneWithOneLineAndNoOutput) {
  std::filesystem::create_directories(dir_.path() + "/nothing");
  struct Case {
    std::string name, path_dir, reason, child_err;
  };
  const std::vector<Case> cases = {
      {"missing", dir_.path() + "/nothing", "not found on PATH or beside vash-orvix", ""},
      {"not executable", norra_in("plain", "echo YES\n", 0644), "cannot start it: Permission denied", ""},
      // Its half answer is dropped; its standard error passes through.
      {"exits 1", norra_in("failing", "echo NO\necho oops >&2\nexit 1\n"), "it exited with status 1", "oops\n"},
      {"killed", norra_in("killed", "echo YES\nkill -9 $$\n"), "it was ended by signal 9 (Killed)", ""},
      {"prints nothing", norra_in("silent", "exit 0\n"), "it wrote no answer", ""},
  };
  for (const Case& c : cases) {
    for (const std::string problem : {"DC-CO", "DS-PR"}) {
      const ProcessResult r = run(solo_, problem, c.path_dir);
      EXPECT_EQ(r.out, "") << c.name << " " << problem;
      EXPECT_EQ(r.err, c.child_err + "vash-orvix: no answer from norra: " + c.reason + "\n") << c.name << " " << problem;
      EXPECT_EQ(r.status, 1) << c.name << " " << problem;
      EXPECT_EQ(r.signal, 0) << c.name << " " << problem;
    }
  }
}

TEST_F(HandOverFailure, NorraBesideTheProgramIsFoundWhenPathHasNone) {
  std::filesystem::create_directories(dir_.path() + "/nothing");
  const std::string pair =
      norra_in("pair", "printf 'beside:' >&2; for a in \"$@\"; do printf ' %s' \"$a\" >&2; done; echo >&2; echo NO\n");
  const std::string program = pair + "/vash-orvix";
  std::filesystem::copy_file(solo_, program);
  chmod(program.c_str(), 0755);
  const std::string expected = "beside: -p DS-PR -a 1 -f " + file_ + " --handover-facts " + kSkepticalStopped + "\n";
  ProcessResult r = run(program, "DS-PR", dir_.path() + "/nothing");
  EXPECT_EQ(r.out, "NO\n\n");
  EXPECT_EQ(r.err, expected);
  EXPECT_EQ(r.status, 0);
  // Found through a symbolic link too: the folder is that of the real file.
  const std::string link = dir_.path() + "/nothing/vo-link";
  std::filesystem::create_symlink(program, link);
  r = run(link, "DS-PR", dir_.path() + "/nothing");
  EXPECT_EQ(r.err, expected);
  // PATH comes first.
  const std::string on_path = norra_in("first", "echo YES\n");
  r = run(program, "DC-CO", on_path);
  EXPECT_EQ(r.out, "YES\n");
  EXPECT_EQ(r.status, 0);
  // A norra beside that cannot be executed is a failure of its own.
  chmod((pair + "/norra").c_str(), 0644);
  r = run(program, "DC-CO", dir_.path() + "/nothing");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vash-orvix: no answer from norra: cannot start it: Permission denied\n");
  EXPECT_EQ(r.status, 1);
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

// The built pair: norra sits beside vash-orvix in the build's bin folder.
TEST_F(HandOverFailure, RealNorraBesideAnswersOrFails) {
  std::filesystem::create_directories(dir_.path() + "/nothing");
  const std::string built = testing_support::built_program("vash-orvix");
  ProcessResult r = run(built, "DS-ID", dir_.path() + "/nothing");
  EXPECT_TRUE(r.out == "YES\n\n" || r.out == "NO\n\n") << r.out << r.err;
  EXPECT_EQ(r.status, 0);
  // No network for the stage problems: they are asked as semi-stable, and
  // DC-PR has none either: norra's own message, then ours.
  for (const std::string problem : {"DS-STG", "DC-STG"}) {
    r = run(built, problem, dir_.path() + "/nothing");
    const std::string tail = problem == "DS-STG" ? "\n\n" : "\n";
    EXPECT_TRUE(r.out == "YES" + tail || r.out == "NO" + tail) << problem << r.out << r.err;
    EXPECT_EQ(r.status, 0) << problem;
  }
  r = run(built, "DC-PR", dir_.path() + "/nothing");
  EXPECT_EQ(r.out, "");
  const std::string ours = "vash-orvix: no answer from norra: it exited with status 1\n";
  EXPECT_TRUE(r.err.size() > ours.size() && r.err.compare(r.err.size() - ours.size(), ours.size(), ours) == 0)
      << r.err;
  EXPECT_EQ(r.status, 1);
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
  const vash::HandOverResult r = vash::hand_over("true", vash::DS_PR, "1", "x.i23", vash::ChildOutput::captured);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(r.status, vash::HandOverStatus::not_created);
  EXPECT_EQ(r.reason, "no pipe can be made: Too many open files");  // says what failed
}

// Only "YES" or "NO" and a line feed, with status 0, is an answer; anything
// else ends the run with what the child printed, quoted and made printable.
TEST_F(HandOverFailure, OutputThatIsNotAnAnswerIsNoAnswer) {
  struct Case {
    std::string name, body, shown;
  };
  const std::vector<Case> cases = {
      {"YE without a line feed", "printf YE\n", "it printed \"YE\""},
      {"NO without a line feed", "printf NO\n", "it printed \"NO\""},
      {"YES and NO", "printf 'YES\\nNO\\n'\n", "it printed \"YES\\nNO\\n\""},
      {"MAYBE", "echo MAYBE\n", "it printed \"MAYBE\\n\""},
      {"lower case", "echo yes\n", "it printed \"yes\\n\""},
      {"a CR", "printf 'NO\\r\\n'\n", "it printed \"NO\\x0d\\n\""},
      {"quotes and a NUL", "printf '\"\\\\\\000'\n", "it printed \"\\\"\\\\\\x00\""},
  };
  for (const Case& c : cases) {
    const std::string folder = norra_in("bad", c.body);
    for (const std::string problem : {"DC-CO", "DS-PR"}) {
      const ProcessResult r = run(solo_, problem, folder);
      EXPECT_EQ(r.out, "") << c.name << " " << problem;
      EXPECT_EQ(r.err, "vash-orvix: no answer from norra: " + c.shown + " instead of YES or NO and a line feed\n")
          << c.name << " " << problem;
      EXPECT_EQ(r.status, 1) << c.name << " " << problem;
    }
  }
}

TEST_F(HandOverFailure, AMegabyteOfRandomBytesIsCutShortAndPrintable) {
  std::mt19937 rng(16);
  std::string bytes(1 << 20, '\0');
  for (char& b : bytes) b = static_cast<char>(rng());
  const std::string noise = dir_.write("noise.bin", bytes);
  const std::string folder = norra_in("noisy", "/bin/cat '" + noise + "'\n");
  for (const std::string problem : {"DC-CO", "DS-PR"}) {
    const ProcessResult r = run(solo_, problem, folder);
    EXPECT_EQ(r.out, "") << problem;
    EXPECT_EQ(r.status, 1) << problem;
    const std::string head = "vash-orvix: no answer from norra: it printed \"";
    const std::string tail = "\"... (1048576 bytes) instead of YES or NO and a line feed\n";
    ASSERT_GT(r.err.size(), head.size() + tail.size()) << problem;
    EXPECT_EQ(r.err.substr(0, head.size()), head) << problem;
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << problem;
    EXPECT_LT(r.err.size(), 300u) << problem;  // 40 bytes, at most 4 characters each
    for (size_t i = 0; i + 1 < r.err.size(); ++i)
      EXPECT_TRUE(r.err[i] >= 0x20 && r.err[i] < 0x7f) << problem << " byte " << i;
  }
}

// A chain of L choices, each with two defenders, ending in self-attackers:
// the depth-bounded check explores 2^L branches before it refutes, so only
// the clock can stop it. Query 1.
std::string explosive_framework(int layers) {
  // Argument numbering: 1 the query; for level i (0-based) a_i = 2 + 3i,
  // x_i = 3 + 3i, y_i = 4 + 3i. q <- a_0 <- {x_0, y_0} <- a_1 <- ...
  const int n = 1 + 3 * layers;
  std::string text = "p af " + std::to_string(n) + "\n";
  auto a = [](int i) { return 2 + 3 * i; };
  text += std::to_string(a(0)) + " 1\n";
  for (int i = 0; i < layers; ++i) {
    const int x = a(i) + 1, y = a(i) + 2;
    text += std::to_string(x) + " " + std::to_string(a(i)) + "\n" + std::to_string(y) + " " + std::to_string(a(i)) + "\n";
    if (i + 1 < layers) {
      text += std::to_string(a(i + 1)) + " " + std::to_string(x) + "\n" + std::to_string(a(i + 1)) + " " +
              std::to_string(y) + "\n";
    } else {
      text += std::to_string(x) + " " + std::to_string(x) + "\n" + std::to_string(y) + " " + std::to_string(y) + "\n";
    }
  }
  return text;
}

// -time-limit bounds the whole run: a check that would run for ever is
// stopped by the clock and handed over (never a NO), and a child that
// overstays is ended, which is no answer.
TEST_F(Dispatch, TheTimeLimitBoundsTheWholeRun) {
  const std::string chain = dir_.write("chain.i23", explosive_framework(60));
  // The same framework, cut to 3 levels, is decided at once: NO.
  const std::string small = dir_.write("small.i23", explosive_framework(3));
  ProcessResult r = run({"-p", "DC-CO", "-f", small, "-a", "1", "-mode", "1", "-time-limit", "5"});
  EXPECT_EQ(r.out, "NO\n");
  for (const auto& [problem, out] : {std::pair<std::string, std::string>{"DC-CO", "YES\n"}, {"DS-PR", "YES\n\n"}}) {
    r = run({"-p", problem, "-f", chain, "-a", "1", "-mode", "1", "-time-limit", "1"});
    EXPECT_EQ(r.out, out) << problem;
    EXPECT_EQ(r.err, words(problem, "1", chain, "route=depth,budget=time,steps=0,query=stopped,attackers=skipped"))
        << problem;
    EXPECT_EQ(r.status, 0) << problem;
  }
  // A child that hangs, also with a grandchild holding the pipe open, or
  // deaf to SIGTERM; on a query only the clock stops.
  for (const std::string body : {"exec sleep 30\n", "sleep 30\necho YES\n", "trap '' TERM\nexec sleep 30\n"}) {
    const std::string script = dir_.write("slow/norra", "#!/bin/sh\n" + body);
    chmod(script.c_str(), 0755);
    for (const std::string problem : {"DC-CO", "DS-PR"}) {
      r = run({"-p", problem, "-f", chain, "-a", "1", "-mode", "1", "-time-limit", "1"},
              "PATH=" + dir_.path() + "/slow:/usr/bin:/bin");
      EXPECT_EQ(r.out, "") << body << problem;
      EXPECT_EQ(r.err, "vash-orvix: no answer from norra: it did not answer within the time limit\n") << body << problem;
      EXPECT_EQ(r.status, 1) << body << problem;
    }
  }
}

// vash-orvix running in the background with its streams on files; the child
// writes its pid to PID_FILE before it execs sleep.
class Orphans : public ::testing::Test {
 protected:
  void SetUp() override {
    pid_file_ = dir_.path() + "/child.pid";
    const std::string script = dir_.write("bin/norra", "#!/bin/sh\necho $$ > '" + pid_file_ + ".tmp'\nmv '" +
                                                            pid_file_ + ".tmp' '" + pid_file_ + "'\nexec sleep 60\n");
    chmod(script.c_str(), 0755);
    file_ = dir_.write("f.i23", kSelfAttacker);
  }

  pid_t start() {
    std::vector<std::string> words = {testing_support::built_program("vash-orvix"), "-p", "DS-PR", "-f", file_,
                                      "-a", "1", "-limit", "0"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string path = "PATH=" + dir_.path() + "/bin:/usr/bin:/bin";
    std::vector<char*> envp = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_.path() + "/out").c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_.path() + "/err").c_str(), O_WRONLY | O_CREAT, 0644);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // The child's pid once it is running (-1 after 20 s without one).
  pid_t child_pid() {
    for (int i = 0; i < 2000; ++i) {
      std::ifstream in(pid_file_);
      pid_t pid = -1;
      if (in >> pid) return pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  // True once `pid` is gone or a zombie (a re-parented child may wait for a
  // reaper), within 20 s.
  static bool gone(pid_t pid) {
    for (int i = 0; i < 2000; ++i) {
      if (kill(pid, 0) != 0 && errno == ESRCH) return true;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      const size_t paren = line.rfind(')');
      if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z') return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  TempDir dir_;
  std::string pid_file_, file_;
};

TEST_F(Orphans, OurEndingSignalsEndTheChildThenUs) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    std::filesystem::remove(pid_file_);
    const pid_t pid = start();
    const pid_t child = child_pid();
    ASSERT_GT(child, 0) << sig;
    ASSERT_EQ(kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
    EXPECT_TRUE(gone(child)) << sig;
    if (!gone(child)) kill(child, SIGKILL);
  }
}

TEST_F(Orphans, AChildWhoseParentDiedStops) {
  const pid_t pid = start();
  const pid_t child = child_pid();
  ASSERT_GT(child, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(gone(child));
  if (!gone(child)) kill(child, SIGKILL);
}

}  // namespace
