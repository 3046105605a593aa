// How the budget options combine, end to end: the built vash-orvix on tiny
// files with stand-in children. `-limit -1` given must be the default it
// names; a generous `-time-limit` added to a step budget must change no answer
// (the exact ones checked against enumeration of every subset); `-time-limit`
// takes decimal seconds, rejects a value with no number, and a budget too
// small for norra says so without starting it; stage queries are handed over
// as semi-stable ones.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "run_process.h"
#include "semantics_reference.h"

namespace {

namespace ref = semantics_reference;
using testing_support::ProcessResult;
using testing_support::RunOptions;
using testing_support::TempDir;
using ref::Framework;
using ref::kProblems;
using ref::ProblemCase;


// 1 to 12 arguments, sparse to dense, some self-attacks.
Framework random_framework(std::mt19937& rng) {
  Framework f;
  f.n = std::uniform_int_distribution<int32_t>(1, ref::kMaxArguments)(rng);
  std::bernoulli_distribution attack(std::uniform_real_distribution<double>(0.05, 0.6)(rng));
  std::bernoulli_distribution self_attack(std::uniform_real_distribution<double>(0.0, 0.3)(rng));
  for (int32_t a = 0; a < f.n; ++a)
    for (int32_t b = 0; b < f.n; ++b)
      if (a == b ? self_attack(rng) : attack(rng)) f.edges.emplace_back(a, b);
  return f;
}

std::string i23(const Framework& f) {
  std::string text = "p af " + std::to_string(f.n) + "\n";
  for (auto [a, b] : f.edges) text += std::to_string(a + 1) + " " + std::to_string(b + 1) + "\n";
  return text;
}

void write_file(const std::string& path, const std::string& text) {
  if (FILE* out = std::fopen(path.c_str(), "w")) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
}

// q <- a_0 <- {x_0, y_0} <- a_1 <- ... over `layers` levels (1 + 3 layers
// arguments): the admissibility search explodes on it without a step bound.
std::string layered_chain(int layers) {
  std::string text = "p af " + std::to_string(1 + 3 * layers) + "\n";
  auto a = [](int i) { return 2 + 3 * i; };
  text += std::to_string(a(0)) + " 1\n";
  for (int i = 0; i < layers; ++i) {
    const std::string x = std::to_string(a(i) + 1), y = std::to_string(a(i) + 2), ai = std::to_string(a(i));
    text += x + " " + ai + "\n" + y + " " + ai + "\n";
    const std::string next = i + 1 < layers ? std::to_string(a(i + 1)) : "";
    text += i + 1 < layers ? next + " " + x + "\n" + next + " " + y + "\n" : x + " " + x + "\n" + y + " " + y + "\n";
  }
  return text;
}

ProcessResult run_vash(const std::vector<std::string>& args, const std::string& path_env) {
  RunOptions options;
  options.env_set = {path_env};
  return testing_support::run_process(testing_support::built_program("vash-orvix"), args, options);
}

// Runs every problem on random frameworks [first, last) twice, with `base`
// options drawn by `draw` and again with `extra` added, and records every
// difference of standard output, standard error or status. With `exact`, every
// answer explained as exact must also be the brute-force answer.
struct PairCheck {
  std::vector<std::string> extra;
  bool exact = false;
  std::vector<std::string> (*draw)(std::mt19937&) = nullptr;
};

void compare_range(const PairCheck& check, int32_t first, int32_t last, const std::string& dir,
                   const std::string& path_env, std::vector<std::string>& faults, int64_t& exact_answers) {
  for (int32_t k = first; k < last; ++k) {
    std::mt19937 rng(7919u * static_cast<uint32_t>(k) + 3u);
    const Framework f = random_framework(rng);
    const std::string file = dir + "/g" + std::to_string(k) + ".i23";
    write_file(file, i23(f));
    const ref::Masks m = ref::masks_of(f.n, f.edges);
    for (const ProblemCase& pc : kProblems) {
      const int32_t q = static_cast<int32_t>(rng() % static_cast<uint32_t>(f.n));
      std::vector<std::string> args = {"-p", pc.code, "-f", file, "-a", std::to_string(q + 1), "-explain", "1"};
      const std::vector<std::string> base = check.draw(rng);
      args.insert(args.end(), base.begin(), base.end());
      const ProcessResult a = run_vash(args, path_env);
      args.insert(args.end(), check.extra.begin(), check.extra.end());
      const ProcessResult b = run_vash(args, path_env);
      std::string where = std::string(pc.code) + " -a " + std::to_string(q + 1);
      for (const std::string& w : base) where += " " + w;
      where += " on " + i23(f);
      if (a.out != b.out || a.err != b.err || a.status != b.status) {
        faults.push_back(where + ": without the extra options " + a.out + a.err + "with them " + b.out + b.err);
        continue;
      }
      if (!check.exact || a.status != 0 || a.err.rfind("c exact: ", 0) != 0) continue;
      const std::vector<uint32_t> ext = ref::extensions(m, pc.semantics);
      const bool yes = pc.credulous ? ref::credulous(ext, q) : ref::skeptical(ext, q);
      const std::string tail = a.out.size() > 4 && a.out.back() == '\n' && a.out[a.out.size() - 2] == '\n' ? "\n" : "";
      if (a.out != (yes ? "YES\n" : "NO\n") + tail) faults.push_back(where + ": exact answer " + a.out + " is wrong");
      ++exact_answers;
    }
  }
}

// A norra that always fails: every hand-over is status 1 with the reason, so
// a run that hands over where its pair answers shows as a difference.
class BudgetPairs : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string script = dir_.write("bin/norra", "#!/bin/sh\nexit 1\n");
    chmod(script.c_str(), 0755);
    path_env_ = "PATH=" + dir_.path() + "/bin:/usr/bin:/bin";
  }

  // Runs the check on `frameworks` frameworks on four threads; returns the exact answers compared.
  int64_t check(const PairCheck& c, int32_t frameworks) {
    constexpr int32_t kThreads = 4;
    std::vector<std::vector<std::string>> faults(kThreads);
    std::vector<int64_t> exact(kThreads, 0);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t)
      threads.emplace_back(compare_range, std::cref(c), frameworks * t / kThreads, frameworks * (t + 1) / kThreads,
                           dir_.path(), path_env_, std::ref(faults[t]), std::ref(exact[t]));
    for (std::thread& t : threads) t.join();
    int64_t total = 0, shown = 0;
    for (int32_t t = 0; t < kThreads; ++t) {
      total += exact[t];
      for (const std::string& f : faults[t])
        if (shown++ < 20) ADD_FAILURE() << f;
    }
    EXPECT_EQ(shown, 0) << "runs that differ";
    return total;
  }

  TempDir dir_;
  std::string path_env_;
};

// Every mode with and without an explicit -limit -1: the same streams and status.
TEST_F(BudgetPairs, ExplicitLimitMinusOneEqualsAbsent) {
  PairCheck c;
  c.extra = {"-limit", "-1"};
  c.draw = [](std::mt19937& rng) -> std::vector<std::string> {
    const std::vector<std::vector<std::string>> modes = {
        {}, {"-sound", "1"}, {"-mode", "1"}, {"-mode", "1", "-idfs", "1"}, {"-time-limit", "30"},
        {"-sound", "1", "-time-limit", "30"}};
    return modes[rng() % modes.size()];
  };
  check(c, 240);
}

// A step budget, then the same with a generous time limit: no answer changes,
// so no exact answer becomes a hand-over; with -sound every exact one is right.
TEST_F(BudgetPairs, AGenerousTimeLimitKeepsEveryAnswer) {
  PairCheck c;
  c.extra = {"-time-limit", "30"};
  c.exact = true;
  c.draw = [](std::mt19937& rng) -> std::vector<std::string> {
    const char* limits[] = {"0", "1", "2", "5", "20"};
    std::vector<std::string> options = {"-limit", limits[rng() % 5]};
    if (rng() % 4 != 0) options.insert(options.end(), {"-sound", "1"});
    return options;
  };
  EXPECT_GT(check(c, 400), 1000) << "too few exact answers to say anything";
}

// A stand-in norra that prints its words on standard error and answers YES.
class Budgets : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string script =
        dir_.write("bin/norra", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >&2; done\necho YES\n");
    chmod(script.c_str(), 0755);
    const std::string hang = dir_.write("hang/norra", "#!/bin/sh\nexec sleep 30\n");
    chmod(hang.c_str(), 0755);
    path_env_ = "PATH=" + dir_.path() + "/bin:/usr/bin:/bin";
    hang_env_ = "PATH=" + dir_.path() + "/hang:/usr/bin:/bin";
  }

  TempDir dir_;
  std::string path_env_, hang_env_;
};

struct RunCase {
  std::string name;
  std::vector<std::string> args;  // after -f FILE -a 1
  bool hanging;                   // norra never answers
  std::string out, err;           // exact streams; "{F}" in err is the file's path
  int status;
};

TEST_F(Budgets, TimeLimitsTooShortAndStageHandOvers) {
  const std::string file = dir_.write("m.i23", "p af 2\n1 2\n2 1\n");
  const std::string too_short = "vash-orvix: the time limit is too short for this framework (norra needs about 0.08 s)\n";
  const std::string no_time = "vash-orvix: no answer from norra: it did not answer within the time limit\n";
  const std::vector<RunCase> cases = {
      // Fractions count: 0.01 s is below norra's 0.08 s (it was 0 s, "no answer"
      // from a norra never started): norra gets the query at once, and its
      // failing to answer in time is the budget's fault; 0.3 s is enough.
      {"0.01 s is too short", {"-p", "DC-CO", "-limit", "0", "-time-limit", "0.01"}, true, "", too_short, 1},
      {"0 s is too short", {"-p", "DS-PR", "-time-limit", "0"}, false, "", too_short, 1},
      {"a negative time is too short", {"-p", "DS-PR", "-time-limit", "-2.5", "-sound", "1"}, false, "", too_short, 1},
      {"0.3 s starts norra and ends it", {"-p", "DC-CO", "-limit", "0", "-time-limit", "0.3"}, true, "", no_time, 1},
      // With -sound the engine answers what propagation decides even at -limit 0:
      // here the mutual attack's NO, before norra is needed.
      {"0.3 s with -sound", {"-p", "DS-PR", "-limit", "0", "-sound", "1", "-time-limit", ".3"}, true, "NO\n", "", 0},
      {"1.9 s answers", {"-p", "DC-CO", "-limit", "0", "-time-limit", "1.9"}, false, "YES\n",
       "-p\nDC-CO\n-a\n1\n-f\n{F}\n--handover-facts\nroute=credulous,budget=both,steps=0,query=stopped,attackers=skipped\n",
       0},
      // Without -sound the skeptical searches keep whole-second shares: 1 s of 2.5 s here.
      {"searched within a fraction", {"-p", "DS-PR", "-time-limit", "2.5"}, false, "NO\n", "", 0},
      {"0.5 s leaves the skeptical searches nothing", {"-p", "DS-PR", "-time-limit", "0.5"}, false, "YES\n\n",
       "-p\nDS-PR\n-a\n1\n-f\n{F}\n--handover-facts\nroute=skeptical,budget=time,steps=0,query=stopped,attackers=stopped\n",
       0},
      {"but not with -sound", {"-p", "DS-PR", "-time-limit", "0.5", "-sound", "1"}, false, "NO\n", "", 0},
      {"trailing text ignored", {"-p", "DC-CO", "-time-limit", "1.5.x"}, false, "YES\n", "", 0},
      {"not a number at all", {"-p", "DC-CO", "-time-limit", "half"}, false, "",
       "vash-orvix: invalid value 'half' for option -time-limit: expected a number of seconds\n", 1},
      // norra has no stage network: semi-stable is the same question whenever a
      // stable extension exists; -explain says so.
      {"DC-STG as DC-SST", {"-p", "DC-STG", "-limit", "0", "-sound", "1", "-explain", "1"}, false, "YES\n",
       "-p\nDC-SST\n-a\n1\n-f\n{F}\n--handover-facts\nroute=exact,budget=steps,steps=0,query=skipped,attackers=skipped,phase=stable,stable=unknown,admissible=unknown\n"
       "c approximate: norra after 0 steps, asked as DC-SST (stage and semi-stable "
       "extensions coincide with the stable ones whenever one exists)\n",
       0},
      {"DS-STG as DS-SST", {"-p", "DS-STG", "-limit", "0", "-explain", "1"}, false, "YES\n\n",
       "-p\nDS-SST\n-a\n1\n-f\n{F}\n--handover-facts\nroute=skeptical,budget=steps,steps=0,query=stopped,attackers=stopped\n"
       "c approximate: norra after 0 steps, asked as DS-SST (stage and semi-stable "
       "extensions coincide with the stable ones whenever one exists)\n",
       0},
  };
  for (RunCase c : cases) {
    std::vector<std::string> args = {"-f", file, "-a", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = run_vash(args, c.hanging ? hang_env_ : path_env_);
    for (size_t at; (at = c.err.find("{F}")) != std::string::npos;) c.err.replace(at, 3, file);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

// The chain a time limit used to starve: -limit 1000 -sound 1 settles every
// problem exactly, and so it must with -time-limit 3 added.
TEST_F(Budgets, AStepBudgetWithATimeLimitStaysExactOnTheLayeredChain) {
  const std::string file = dir_.write("chain.i23", layered_chain(60));  // 181 arguments
  for (const ProblemCase& pc : kProblems) {
    const std::vector<std::string> args = {"-p", pc.code, "-f", file, "-a", "1", "-limit", "1000", "-sound", "1",
                                           "-explain", "1"};
    std::vector<std::string> timed = args;
    timed.insert(timed.end(), {"-time-limit", "3"});
    const ProcessResult a = run_vash(args, path_env_);
    const ProcessResult b = run_vash(timed, path_env_);
    EXPECT_EQ(a.status, 0) << pc.code;
    EXPECT_EQ(a.err.rfind("c exact: ", 0), 0u) << pc.code << ": " << a.err;
    EXPECT_EQ(b.out, a.out) << pc.code;
    EXPECT_EQ(b.err, a.err) << pc.code;
    EXPECT_EQ(b.status, a.status) << pc.code;
  }
}

}  // namespace
