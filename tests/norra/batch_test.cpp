// norra's batch form (--queries): every line's answer is the one a single run
// with -a gives, on random frameworks whose queries mostly reach the
// networks, from a file and from standard input, i23 and apx; a bad line is a
// fatal stop naming the queries file and line after the earlier answers.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "run_process.h"

using testing_support::built_program;
using testing_support::ProcessResult;
using testing_support::run_process;
using testing_support::RunOptions;
using testing_support::TempDir;

namespace {

ProcessResult norra(const std::vector<std::string>& args, const std::string& input = "") {
  RunOptions o;
  o.stdin_text = input;
  return run_process(built_program("norra"), args, o);
}

// n arguments, about 1.5 n attacks, no self-attacks: most arguments stay
// grounded-undecided (cycles everywhere).
std::string random_i23(uint32_t seed, int n) {
  std::mt19937 rng(seed);
  // Built by appending: g++ 12 warns falsely on operator+ chains (-Wrestrict).
  std::string text = "p af ";
  text.append(std::to_string(n)).append("\n");
  for (int k = 0; k < n * 3 / 2; ++k) {
    const int a = static_cast<int>(rng() % n) + 1, b = static_cast<int>(rng() % n) + 1;
    if (a != b) text.append(std::to_string(a)).append(" ").append(std::to_string(b)).append("\n");
  }
  return text;
}

// random_i23's attacks on top of mutual attacks 1-2, 3-4, ...: no argument is
// unattacked, so the grounded labelling decides none and every query reaches
// the hand-over rules.
std::string undecided_i23(uint32_t seed, int n) {
  std::string text = random_i23(seed, n);
  for (int a = 1; a + 1 <= n; a += 2) {
    text.append(std::to_string(a)).append(" ").append(std::to_string(a + 1)).append("\n");
    text.append(std::to_string(a + 1)).append(" ").append(std::to_string(a)).append("\n");
  }
  return text;
}

TEST(NorraBatch, AnswersEqualSingleRuns) {
  TempDir dir;
  const char* problems[] = {"DC-CO", "DS-PR", "DC-ST", "DS-ST", "DC-SST", "DS-SST", "DC-ID"};
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    const int n = 25;
    std::string name = "f";
    name.append(std::to_string(seed)).append(".i23");
    const std::string file = dir.write(name, random_i23(seed, n));
    std::string list;
    for (int a = 1; a <= n; ++a) list.append(std::to_string(a)).append("\n");
    list += "03\n";  // the numerals -a takes (leading zeros), a repeat included
    const std::string queries = dir.write("q", list);
    for (const char* p : problems) {
      std::string expected;
      for (int a = 1; a <= n + 1; ++a) {
        const std::string arg = a <= n ? std::to_string(a) : "03";
        const ProcessResult single = norra({"-p", p, "-f", file, "-a", arg});
        ASSERT_EQ(single.status, 0) << p << " " << arg << ": " << single.err;
        expected.append(arg).append(" ").append(single.out);
      }
      const ProcessResult from_file = norra({"-p", p, "-f", file, "--queries", queries});
      EXPECT_EQ(from_file.status, 0) << from_file.err;
      EXPECT_EQ(from_file.out, expected) << p << " seed " << seed;
      const ProcessResult from_stdin = norra({"-p", p, "-f", file, "--queries", "-"}, list);
      EXPECT_EQ(from_stdin.out, expected) << p << " seed " << seed << " from standard input";
    }
  }
}

// A line "ARG FACTS" carries the facts of one hand-over: its answer is that of
// a single run given the same --handover-facts (the rules, where one matches:
// a constant, the network, or a model after the network), and facts outside
// the grammar are a fault naming the line. The facts go through every route
// and budget, on a small and a large framework, so each kind of rule is met.
TEST(NorraBatch, FactsOnALineAnswerAsASingleHandOver) {
  TempDir dir;
  const std::string file = dir.write("f.i23", undecided_i23(7, 12));
  const std::string large = dir.write("g.i23", undecided_i23(8, 30));
  const char* facts[] = {"route=exact,budget=steps,steps=0,query=stopped,attackers=skipped",
                         "route=skeptical,budget=steps,steps=3,query=found,attackers=stopped",
                         "route=credulous,budget=time,steps=9,query=stopped",
                         "route=exact,budget=time,steps=700,phase=admissible",
                         "route=exact,budget=both,steps=41,phase=stable,stable=found,admissible=found",
                         "route=credulous,budget=steps,steps=5,query=stopped,attackers=skipped",
                         "route=skeptical,budget=time,steps=64,query=found,attackers=refuted",
                         "route=depth,budget=none,steps=2"};
  for (const std::string& af : {file, large}) {
    for (const char* p : {"DC-CO", "DC-ST", "DC-SST", "DC-ID", "DS-PR", "DS-ST", "DS-SST"}) {
      std::string list, expected;
      for (int k = 0; k < 12 * static_cast<int>(std::size(facts)); ++k) {
        const int a = k % 12 + 1;
        const char* f = facts[k / 12];
        list.append(std::to_string(a)).append(" ").append(f).append("\n");
        const ProcessResult single = norra({"-p", p, "-f", af, "-a", std::to_string(a), "--handover-facts", f});
        ASSERT_EQ(single.status, 0) << single.err;
        expected.append(std::to_string(a)).append(" ").append(single.out);
      }
      const ProcessResult batch = norra({"-p", p, "-f", af, "--queries", "-"}, list);
      EXPECT_EQ(batch.status, 0) << batch.err;
      EXPECT_EQ(batch.out, expected) << p << " " << af;
    }
  }
  const ProcessResult bad = norra({"-p", "DC-CO", "-f", file, "--queries", "-"}, "1\n2 route=maybe\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.rfind("norra: fatal: standard input:2: ", 0), 0u) << bad.err;
}

TEST(NorraBatch, NamesAndBadLines) {
  TempDir dir;
  const std::string apx = dir.write("f.apx", "arg(a).\narg(b).\narg(c).\natt(a,b).\natt(b,a).\natt(b,c).\n");
  const ProcessResult names = norra({"-p", "DC-CO", "-f", apx, "--fo", "apx", "--queries", "-"}, "c\na\r\n");
  std::string expected;
  for (const char* a : {"c", "a"})
    expected.append(a).append(" ").append(norra({"-p", "DC-CO", "-f", apx, "--fo", "apx", "-a", a}).out);
  EXPECT_EQ(names.status, 0) << names.err;
  EXPECT_EQ(names.out, expected);

  const std::string i23 = dir.write("f.i23", "p af 2\n1 2\n2 1\n");
  const ProcessResult bad = norra({"-p", "DC-CO", "-f", i23, "--queries", "-"}, "1\n7\n2\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out.substr(0, 2), "1 ");  // the answer before the bad line stays written
  EXPECT_EQ(bad.out.find("2 "), std::string::npos);
  EXPECT_EQ(bad.err.rfind("norra: fatal: standard input:2: ", 0), 0u) << bad.err;
}

}  // namespace
