// apx and tgf against i23, end to end: random frameworks written in all three
// syntaxes (apx and tgf with names unrelated to the numbers, tgf's names even
// numerals in another order) must give both programs the same answers, with
// both naming arguments by the file's names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "run_process.h"

namespace {

using testing_support::built_program;
using testing_support::run_process;
using testing_support::TempDir;

struct Framework {
  int n = 0;                                // arguments 1..n
  std::vector<std::pair<int, int>> edges;   // 1-based attacks in file order
  std::vector<std::string> apx_names;       // apx_names[k - 1]: name of argument k in the apx file
  std::vector<std::string> tgf_names;       // the same for the tgf file
};

std::string i23_text(const Framework& f) {
  std::string s = "p af " + std::to_string(f.n) + "\n";
  for (auto [a, b] : f.edges) s += std::to_string(a) + " " + std::to_string(b) + "\n";
  return s;
}

std::string apx_text(const Framework& f) {
  std::string s;
  for (const std::string& x : f.apx_names) s += "arg(" + x + ").\n";
  for (auto [a, b] : f.edges) s += "att(" + f.apx_names[a - 1] + "," + f.apx_names[b - 1] + ").\n";
  return s;
}

std::string tgf_text(const Framework& f) {
  std::string s;
  for (const std::string& x : f.tgf_names) s += x + "\n";
  s += "#\n";
  for (auto [a, b] : f.edges) s += f.tgf_names[a - 1] + " " + f.tgf_names[b - 1] + "\n";
  return s;
}

// "[1,3]" of the i23 run with every number replaced by that argument's name.
std::string renamed(const std::string& extension, const std::vector<std::string>& names) {
  std::string out;
  std::string number;
  for (char c : extension) {
    if (c >= '0' && c <= '9') {
      number += c;
      continue;
    }
    if (!number.empty()) out += names[std::stoul(number) - 1], number.clear();
    out += c;
  }
  return out;
}

std::string vash(const std::vector<std::string>& args) {
  const auto r = run_process(built_program("vash-orvix"), args);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return r.out;
}

TEST(Formats, ApxAndTgfGiveTheAnswersOfI23) {
  std::mt19937 rng(2026);
  for (int round = 0; round < 20; ++round) {
    Framework f;
    f.n = 1 + static_cast<int>(rng() % 6);
    const int m = static_cast<int>(rng() % (2 * f.n + 2));
    for (int e = 0; e < m; ++e) f.edges.emplace_back(1 + rng() % f.n, 1 + rng() % f.n);
    std::vector<int> order(static_cast<size_t>(f.n));
    for (int k = 0; k < f.n; ++k) order[static_cast<size_t>(k)] = k + 1;
    std::shuffle(order.begin(), order.end(), rng);
    for (int k = 0; k < f.n; ++k) {
      f.apx_names.push_back("a_" + std::to_string(order[static_cast<size_t>(k)]) + "x");
      f.tgf_names.push_back(std::to_string(order[static_cast<size_t>(k)]));
    }
    SCOPED_TRACE(i23_text(f));
    TempDir dir;
    const std::string i23 = dir.write("g.i23", i23_text(f));
    const std::string apx = dir.write("g.apx", apx_text(f));
    const std::string tgf = dir.write("g.tgf", tgf_text(f));

    for (const char* problem : {"SE-GR", "EE-GR", "SE-CO"}) {
      const std::string expected = vash({"-p", problem, "-f", i23});
      EXPECT_EQ(vash({"-p", problem, "-f", apx, "-fo", "apx"}), renamed(expected, f.apx_names)) << problem;
      EXPECT_EQ(vash({"-p", problem, "-f", tgf, "-fo", "tgf"}), renamed(expected, f.tgf_names)) << problem;
    }
    for (int k = 1; k <= f.n; ++k) {
      const std::string& a = f.apx_names[static_cast<size_t>(k - 1)];
      const std::string& t = f.tgf_names[static_cast<size_t>(k - 1)];
      for (const char* problem : {"DC-CO", "DC-PR", "DS-CO"}) {
        const std::string expected = vash({"-p", problem, "-f", i23, "-a", std::to_string(k)});
        EXPECT_EQ(vash({"-p", problem, "-f", apx, "-fo", "apx", "-a", a}), expected) << problem << " " << k;
        EXPECT_EQ(vash({"-p", problem, "-f", tgf, "-fo", "tgf", "-a", t}), expected) << problem << " " << k;
      }
      // norra names arguments as vash-orvix does: by number in i23, by the file's name in apx and tgf.
      auto norra = [&](const std::string& file, const std::string& query, std::vector<std::string> extra) {
        std::vector<std::string> args = {"-p", "DS-PR", "-a", query, "-f", file};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_process(built_program("norra"), args).out;
      };
      const std::string expected = norra(i23, std::to_string(k), {});
      EXPECT_EQ(norra(apx, a, {"--fo", "apx"}), expected) << k;
      EXPECT_EQ(norra(tgf, t, {"--fo", "tgf"}), expected) << k;
    }
  }
}

TEST(Formats, QueryNamesAreTheFilesNames) {
  TempDir dir;
  const std::string tgf = dir.write("g.tgf", "3\n1\n#\n3 1\n");
  // "1" is the second argument here: the name counts, not the position, in
  // both programs.
  const std::vector<std::string> norra_tgf = {"-f", tgf, "--fo", "tgf"};
  auto norra = [&](std::vector<std::string> args) {
    args.insert(args.end(), norra_tgf.begin(), norra_tgf.end());
    return run_process(built_program("norra"), args);
  };
  for (const char* problem : {"DC-CO", "DS-PR"}) {
    EXPECT_EQ(vash({"-p", problem, "-f", tgf, "-fo", "tgf", "-a", "1"}), "NO\n") << problem;
    EXPECT_EQ(vash({"-p", problem, "-f", tgf, "-fo", "tgf", "-a", "3"}), "YES\n") << problem;
    EXPECT_EQ(norra({"-p", problem, "-a", "1"}).out, "NO\n") << problem;
    EXPECT_EQ(norra({"-p", problem, "-a", "3"}).out, "YES\n") << problem;
  }
  EXPECT_EQ(vash({"-p", "SE-GR", "-f", tgf, "-fo", "tgf"}), "[3]\n");
  const auto r = run_process(built_program("vash-orvix"), {"-p", "DC-CO", "-f", tgf, "-fo", "tgf", "-a", "2"});
  EXPECT_EQ(r.out, "Query argument '2' is not an argument of the framework\n");
  EXPECT_EQ(r.status, 1);
  const auto n = norra({"-p", "DC-CO", "-a", "2"});
  EXPECT_EQ(n.out, "");
  EXPECT_EQ(n.err, "norra: fatal: -a '2' names no argument of " + tgf + "\n");
  EXPECT_EQ(n.status, 1);
  // An i23 file stays i23 under every format word, queried by number.
  const std::string i23 = dir.write("g.i23", "# c\np af 2\n1 2\n");
  EXPECT_EQ(vash({"-p", "DC-CO", "-f", i23, "-fo", "apx", "-a", "1"}), "YES\n");
}

// The hand-over names the format and the argument as the file names it, so
// norra reads the file as vash-orvix did and answers for the same argument.
TEST(Formats, HandOverPassesTheFormatAndTheName) {
  TempDir dir;
  // b and c attack each other, a is attacked by b: the query c stays open.
  const std::string apx = dir.write("g.apx", "arg(a).\narg(b).\narg(c).\natt(b,a).\natt(b,c).\natt(c,b).\n");
  const std::string tgf = dir.write("g.tgf", "a\nb\nc\n#\nb a\nb c\nc b\n");
  const std::string i23 = dir.write("g.i23", "p af 3\n2 1\n2 3\n3 2\n");
  // A stand-in that prints its words on standard error (which passes through) shows them exactly.
  dir.write("stand-in/norra", "#!/bin/sh\nfor a in \"$@\"; do printf '%s ' \"$a\"; done >&2; echo >&2; echo YES\n");
  chmod((dir.path() + "/stand-in/norra").c_str(), 0755);
  const testing_support::RunOptions stand_in{{"PATH=" + dir.path() + "/stand-in"}, "", ""};
  auto r = run_process(built_program("vash-orvix"), {"-p", "DC-CO", "-f", apx, "-fo", "apx", "-a", "c", "-limit", "0"},
                       stand_in);
  EXPECT_EQ(r.err, "-p DC-CO -a c -f " + apx + " --fo apx --handover-facts route=credulous,budget=steps,steps=0,query=stopped,attackers=skipped \n");
  EXPECT_EQ(r.out, "YES\n");
  r = run_process(built_program("vash-orvix"), {"-p", "DC-CO", "-f", i23, "-a", "3", "-limit", "0"}, stand_in);
  EXPECT_EQ(r.err, "-p DC-CO -a 3 -f " + i23 + " --handover-facts route=credulous,budget=steps,steps=0,query=stopped,attackers=skipped \n");
  EXPECT_EQ(r.out, "YES\n");
  // The real norra, found beside vash-orvix, gives the same answers as for the i23 file.
  const std::string bin = built_program("norra").substr(0, built_program("norra").rfind('/'));
  const testing_support::RunOptions real{{"PATH=" + bin}, "", ""};
  // Numeric tgf names in another order: the argument named "1" (the one
  // above's c and 3) is declared second; the second-declared one is not "2".
  const std::string numeric = dir.write("n.tgf", "3\n1\n2\n#\n3 2\n3 1\n1 3\n");
  r = run_process(built_program("vash-orvix"), {"-p", "DS-PR", "-f", numeric, "-fo", "tgf", "-a", "1", "-limit", "0"},
                  stand_in);
  EXPECT_EQ(r.err, "-p DS-PR -a 1 -f " + numeric + " --fo tgf --handover-facts route=skeptical,budget=steps,steps=0,query=stopped,attackers=stopped \n");
  EXPECT_EQ(r.out, "YES\n\n");
  for (const char* problem : {"DC-CO", "DS-PR"}) {
    const auto expected = run_process(built_program("vash-orvix"), {"-p", problem, "-f", i23, "-a", "3", "-limit", "0"}, real);
    ASSERT_EQ(expected.status, 0) << expected.err;
    EXPECT_EQ(run_process(built_program("vash-orvix"),
                          {"-p", problem, "-f", apx, "-fo", "apx", "-a", "c", "-limit", "0"}, real).out,
              expected.out) << problem;
    EXPECT_EQ(run_process(built_program("vash-orvix"),
                          {"-p", problem, "-f", tgf, "-fo", "tgf", "-a", "c", "-limit", "0"}, real).out,
              expected.out) << problem;
    EXPECT_EQ(run_process(built_program("vash-orvix"),
                          {"-p", problem, "-f", numeric, "-fo", "tgf", "-a", "1", "-limit", "0"}, real).out,
              expected.out) << problem;
  }
}

}  // namespace
