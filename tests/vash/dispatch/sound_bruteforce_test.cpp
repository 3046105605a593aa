// The whole program under -sound 1 against enumeration of every subset, on
// random frameworks of up to 12 arguments: sparse and dense ones, self-attacks
// and repeated attacks, many without a stable extension. A norra that always
// fails sits first on PATH, so every hand-over ends with status 1 and nothing
// on standard output; every answer printed with status 0 must be the
// brute-force answer of the semantics asked, and a run without a budget must
// never hand over. Prints the share of queries
// settled without norra per problem (the budget is moderate on purpose, so
// some queries do go to norra). Runs on four threads; each run is a process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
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

constexpr size_t kNumProblems = sizeof kProblems / sizeof kProblems[0];

// Densities from sparse trees of attacks to dense tangles; a third of the
// arguments may attack themselves.
Framework random_framework(std::mt19937& rng) {
  Framework f;
  f.n = std::uniform_int_distribution<int32_t>(1, ref::kMaxArguments)(rng);
  const double density = std::uniform_real_distribution<double>(0.05, 0.6)(rng);
  const double self = std::uniform_real_distribution<double>(0.0, 0.35)(rng);
  std::bernoulli_distribution attack(density), self_attack(self), repeat(0.05);
  for (int32_t a = 0; a < f.n; ++a) {
    for (int32_t b = 0; b < f.n; ++b) {
      if (a == b ? self_attack(rng) : attack(rng)) {
        f.edges.emplace_back(a, b);
        if (repeat(rng)) f.edges.emplace_back(a, b);
      }
    }
  }
  std::shuffle(f.edges.begin(), f.edges.end(), rng);
  return f;
}

std::string i23(const Framework& f) {
  std::string text = "p af " + std::to_string(f.n) + "\n";
  for (auto [a, b] : f.edges) text += std::to_string(a + 1) + " " + std::to_string(b + 1) + "\n";
  return text;
}

struct Tally {
  int64_t asked[kNumProblems] = {};
  int64_t settled[kNumProblems] = {};
  int64_t without_stable = 0;
  std::vector<std::string> faults;  // one line per wrong or malformed run
};

// Frameworks [first, last) of the seeded sequence, each query of each problem
// asked once at a budget drawn per framework.
void check_range(int32_t first, int32_t last, const std::string& dir, const std::string& path_env, Tally& tally) {
  const std::vector<std::vector<std::string>> budgets = {
      {"-limit", "50"}, {"-limit", "10"}, {"-limit", "2"}, {"-time-limit", "5"}, {"-limit", "10", "-time-limit", "5"},
      {}};
  RunOptions options;
  options.env_set = {path_env};
  for (int32_t k = first; k < last; ++k) {
    std::mt19937 rng(1000003u * static_cast<uint32_t>(k) + 17u);
    const Framework f = random_framework(rng);
    const std::string file = dir + "/f" + std::to_string(k) + ".i23";
    if (FILE* out = std::fopen(file.c_str(), "w")) {
      const std::string text = i23(f);
      std::fwrite(text.data(), 1, text.size(), out);
      std::fclose(out);
    }
    const ref::Masks m = ref::masks_of(f.n, f.edges);
    if (ref::extensions(m, ref::Semantics::stable).empty()) ++tally.without_stable;
    const std::vector<std::string>& budget = budgets[rng() % budgets.size()];
    for (size_t p = 0; p < kNumProblems; ++p) {
      const ProblemCase& pc = kProblems[p];
      const std::vector<uint32_t> ext = ref::extensions(m, pc.semantics);
      const int32_t q = static_cast<int32_t>(rng() % static_cast<uint32_t>(f.n));
      const bool yes = pc.credulous ? ref::credulous(ext, q) : ref::skeptical(ext, q);
      std::vector<std::string> args = {"-p", pc.code, "-f", file, "-a", std::to_string(q + 1), "-sound", "1"};
      args.insert(args.end(), budget.begin(), budget.end());
      const ProcessResult r = testing_support::run_process(testing_support::built_program("vash-orvix"), args, options);
      ++tally.asked[p];
      const std::string where = std::string(pc.code) + " -a " + std::to_string(q + 1) + " on framework " +
                                std::to_string(k) + " (" + i23(f) + ")";
      // A hand-over (norra here always fails) is allowed only under a budget:
      // without one the engine must answer every query itself.
      const bool handed_over = r.status == 1 && r.out.empty() && r.err.find("no answer from norra") != std::string::npos;
      if (handed_over && !budget.empty()) continue;
      if (handed_over) {
        tally.faults.push_back(where + ": handed over without a budget");
        continue;
      }
      if (r.status != 0) {
        tally.faults.push_back(where + ": status " + std::to_string(r.status) + ", stderr " + r.err);
      } else if (r.out != (yes ? "YES\n" : "NO\n")) {
        tally.faults.push_back(where + ": printed " + r.out + ", expected " + (yes ? "YES" : "NO"));
      } else {
        ++tally.settled[p];
      }
    }
  }
}

TEST(SoundBruteForce, EveryPrintedAnswerIsExact) {
  TempDir dir;
  const std::string script = dir.write("bin/norra", "#!/bin/sh\nexit 1\n");
  chmod(script.c_str(), 0755);
  const std::string path_env = "PATH=" + dir.path() + "/bin:/usr/bin:/bin";
  constexpr int32_t kFrameworks = 2400;
  constexpr int32_t kThreads = 4;
  std::vector<Tally> tallies(kThreads);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back(check_range, kFrameworks * t / kThreads, kFrameworks * (t + 1) / kThreads, dir.path(),
                         path_env, std::ref(tallies[t]));
  }
  for (std::thread& t : threads) t.join();

  Tally total;
  for (const Tally& t : tallies) {
    for (size_t p = 0; p < kNumProblems; ++p) {
      total.asked[p] += t.asked[p];
      total.settled[p] += t.settled[p];
    }
    total.without_stable += t.without_stable;
    total.faults.insert(total.faults.end(), t.faults.begin(), t.faults.end());
  }
  for (size_t i = 0; i < total.faults.size() && i < 20; ++i) ADD_FAILURE() << total.faults[i];
  EXPECT_TRUE(total.faults.empty()) << total.faults.size() << " wrong runs";
  std::printf("%d frameworks, %lld without a stable extension; settled without norra:\n", kFrameworks,
              static_cast<long long>(total.without_stable));
  for (size_t p = 0; p < kNumProblems; ++p) {
    std::printf("  %-6s %5lld of %5lld (%.1f %%)\n", kProblems[p].code, static_cast<long long>(total.settled[p]),
                static_cast<long long>(total.asked[p]), 100.0 * total.settled[p] / std::max<int64_t>(1, total.asked[p]));
  }
  EXPECT_GT(total.without_stable, kFrameworks / 10) << "the generator must reach frameworks without stable extensions";
}

}  // namespace
