// A tight time limit on a framework of 10^5 arguments and 5 x 10^5 random
// attacks: the built pair (norra beside vash-orvix) must answer every query,
// from the exact engine or from norra, with status 0. norra alone needs about
// 0.1 s here; 5 s leave room for the engine's own overshoot of its deadline
// (0.3 s to over 1 s at this size: it reads the clock only every 4096
// decisions or 256 conflicts, and builds its clauses whole), which at 1 or 2 s
// leaves norra no time on some queries. Labelled slow: the sanitizer build is
// too slow for the budget to mean the same there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

using testing_support::ProcessResult;
using testing_support::RunOptions;
using testing_support::TempDir;

TEST(BudgetLarge, ATightTimeLimitAtATenthOfAMillionArgumentsAnswers) {
  TempDir dir;
  constexpr int kArguments = 100000;
  constexpr int kAttacks = 500000;
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> arg(1, kArguments);
  std::string text = "p af " + std::to_string(kArguments) + "\n";
  for (int k = 0; k < kAttacks; ++k) text += std::to_string(arg(rng)) + " " + std::to_string(arg(rng)) + "\n";
  const std::string file = dir.write("large.i23", text);
  std::filesystem::create_directories(dir.path() + "/nothing");
  RunOptions options;
  options.env_set = {"PATH=" + dir.path() + "/nothing"};  // norra is found beside vash-orvix
  for (const std::string problem : {"DC-CO", "DS-PR", "DC-ST", "DS-SST", "DC-ID", "DC-STG"}) {
    for (const std::string query : {"1", "2"}) {
      const ProcessResult r = testing_support::run_process(
          testing_support::built_program("vash-orvix"),
          {"-p", problem, "-f", file, "-a", query, "-time-limit", "5", "-sound", "1"}, options);
      const std::string tail = problem[1] == 'S' || problem == "DC-ID" ? "\n\n" : "\n";
      const bool answered = r.out == "YES\n" || r.out == "NO\n" || r.out == "YES" + tail || r.out == "NO" + tail;
      EXPECT_TRUE(answered) << problem << " -a " << query << ": " << r.out << r.err;
      EXPECT_EQ(r.status, 0) << problem << " -a " << query << ": " << r.err;
    }
  }
}

}  // namespace
