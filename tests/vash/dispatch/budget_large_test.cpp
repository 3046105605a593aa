// A tight time limit on a framework of 10^5 arguments and 5 x 10^5 random
// attacks: the built pair (norra beside vash-orvix) must answer every query
// with status 0. norra alone needs about 0.1 s here and is estimated at 0.8 s
// (the estimate holds with 12 runs at once). 1 s without -sound: the searches
// stop at 0.2 s and norra gets the rest. 0.7 s with -sound: too little for
// the estimate, so the query goes to norra at once. (With -sound and room for
// the engine, the run's end rests on the engine's own deadline checks, which
// at this size overrun by 0.2 s to over 1 s under load; the engine's tests
// cover them.) Labelled slow: the sanitizer build is too slow for the budget
// to mean the same there.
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
  const std::vector<std::vector<std::string>> budgets = {{"-time-limit", "1"}, {"-time-limit", "0.7", "-sound", "1"}};
  for (const std::vector<std::string>& budget : budgets) {
    for (const std::string problem : {"DC-CO", "DS-PR", "DC-ST", "DS-SST", "DC-ID", "DC-STG"}) {
      for (const std::string query : {"1", "2"}) {
        std::vector<std::string> args = {"-p", problem, "-f", file, "-a", query};
        args.insert(args.end(), budget.begin(), budget.end());
        const ProcessResult r = testing_support::run_process(testing_support::built_program("vash-orvix"), args, options);
        const std::string where = problem + " -a " + query + " " + budget[1] + (budget.size() > 2 ? " -sound 1" : "");
        const bool answered = r.out == "YES\n" || r.out == "NO\n" || r.out == "YES\n\n" || r.out == "NO\n\n";
        EXPECT_TRUE(answered) << where << ": " << r.out << r.err;
        EXPECT_EQ(r.status, 0) << where << ": " << r.err;
      }
    }
  }
}

}  // namespace
