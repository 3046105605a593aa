// The feature vector: worked examples with known values, range properties on
// random frameworks, and norra-features printing exactly build_features' vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gr_solver/grounded.h"
#include "gradualsemantics_opt/categorizer/categorizer.h"
#include "parser/af_reader.h"
#include "run_process.h"

namespace {

// Collects attacks given as 1-based numbers, the way the tests write them.
struct GraphBuilder {
  int32_t n;                      // number of arguments
  std::vector<vash::Attack> list;  // attacks so far, 0-based
  explicit GraphBuilder(int32_t count) : n(count) {}
  void add_attack(int32_t a, int32_t b) { list.push_back({static_cast<int32_t>(a - 1), static_cast<int32_t>(b - 1)}); }
  vash::Af build() const { return vash::build_af(n, list); }
};

vash::Af parsed(const std::string& text) {
  vash::Af g;
  std::string err = parse_i23(text, "t.i23", g);
  EXPECT_EQ(err, "");
  return g;
}

TEST(NorraFeatures, MutualAttack) {
  vash::Af g = parsed("p af 2\n1 2\n2 1\n");
  FeatureBuilder fb(g);
  fb.attacker_closure(0);
  EXPECT_EQ(fb.order(), (std::vector<int32_t>{0, 1, 0}));
  fb.clear_closure();
  FeatureVector f = fb.build_features(0);
  const double golden = (std::sqrt(5.0) - 1.0) / 2.0;  // fixed point of s = 1/(1+s)
  EXPECT_EQ(f[0], 0.5f);
  EXPECT_NEAR(f[1], golden, 1e-4);
  EXPECT_EQ(f[3], f[1]);  // no self-attack: self-zero equals h-categorizer
  EXPECT_NEAR(f[4], golden, 1e-4);
  EXPECT_NEAR(f[5], golden, 1e-4);
  EXPECT_NEAR(f[2], std::sqrt(2.0) - 1.0, 1e-4);  // card fixed point of s = 1/((s + 1) + 1)
  EXPECT_EQ(f[6], 1.0f);
  EXPECT_EQ(f[7], 1.0f);
  EXPECT_EQ(f[8], 0.5f);
}

TEST(NorraFeatures, SelfAttack) {
  vash::Af g = parsed("p af 1\n1 1\n");
  FeatureBuilder fb(g);
  fb.attacker_closure(0);
  EXPECT_EQ(fb.order(), (std::vector<int32_t>{0, 0}));
  fb.clear_closure();
  FeatureVector f = fb.build_features(0);
  EXPECT_EQ(f[3], 0.0f);
  EXPECT_EQ(f[6], std::numeric_limits<float>::infinity());  // 1 / (1 - 1) in single precision
  EXPECT_EQ(f[7], std::numeric_limits<float>::infinity());
  EXPECT_EQ(f[8], 0.0f);
  EXPECT_NEAR(f[1], (std::sqrt(5.0) - 1.0) / 2.0, 1e-4);
}

TEST(NorraFeatures, RepeatedAttacksCountOnce) {
  // 1 attacks the query 3 twice; 1 and 2 attack each other, so 3 stays undecided.
  // The attack relation is a set: the repeat changes no feature.
  const FeatureVector twice = FeatureBuilder(parsed("p af 3\n1 3\n1 3\n1 2\n2 1\n")).build_features(2);
  const FeatureVector once = FeatureBuilder(parsed("p af 3\n1 3\n1 2\n2 1\n")).build_features(2);
  for (size_t k = 0; k < once.size(); ++k) EXPECT_EQ(twice[k], once[k]) << k;
  EXPECT_EQ(once[7], 0.5f);  // in-degree 1 / (3 - 1)
}

TEST(NorraFeatures, ManyAttackersStopAfterOneSweep) {
  // Query 1 attacked by 2..20001; each of them in a mutual attack with one more argument.
  const int32_t k = 20000, n = 1 + 2 * k;
  GraphBuilder gb(n);
  for (int32_t i = 0; i < k; ++i) {
    gb.add_attack(2 + i, 1);
    gb.add_attack(2 + i, 2 + k + i);
    gb.add_attack(2 + k + i, 2 + i);
  }
  const vash::Af g = gb.build();
  ASSERT_EQ(grounded_rule(vash::grounded_labelling(g), 0), GroundedVerdict::Undecided);
  FeatureVector f = FeatureBuilder(g).build_features(0);
  EXPECT_EQ(f[1], static_cast<float>(1.0 / 20001.0));
  EXPECT_EQ(f[3], static_cast<float>(1.0 / 20001.0));
  EXPECT_EQ(f[2], static_cast<float>(1.0 / ((20000.0 / 20000.0 + 1.0) + 20000.0)));
  EXPECT_EQ(f[7], 20000.0f / static_cast<float>(n - 1));
}

TEST(NorraFeatures, ScoresLieInUnitIntervalAndUnattackedScoresOne) {
  std::mt19937 rng(77);
  for (int iter = 0; iter < 3000; ++iter) {
    int32_t n = 2 + rng() % 10;
    GraphBuilder gb(n);
    int m = static_cast<int>(rng() % (3 * n));
    for (int e = 0; e < m; ++e) gb.add_attack(1 + rng() % n, 1 + rng() % n);
    const vash::Af g = gb.build();
    FeatureBuilder fb(g);
    for (int32_t q = 0; q < n; ++q) {
      FeatureVector f = fb.build_features(q);
      bool self = false;
      for (int32_t b : g.attackers[q]) self = self || b == q;
      for (int i = 1; i <= 5; ++i) {
        ASSERT_GE(f[i], 0.0f) << iter << " q " << q << " i " << i;
        ASSERT_LE(f[i], 1.0f) << iter << " q " << q << " i " << i;
        if (g.attackers[q].empty()) {
          ASSERT_EQ(f[i], 1.0f) << iter << " q " << q << " i " << i;
        }
      }
      ASSERT_EQ(f[0], 0.5f);
      ASSERT_EQ(f[8], self ? 0.0f : 0.5f);
      ASSERT_EQ(f[3] == 0.0f, self);
      // Scratch arrays are restored: a second builder from scratch gives the same vector.
      ASSERT_EQ(f, FeatureBuilder(g).build_features(q));
    }
  }
}

TEST(NorraFeatures, ClosureHoldsExactlyTheArgumentsThatReachTheQuery) {
  std::mt19937 rng(5);
  for (int iter = 0; iter < 2000; ++iter) {
    int32_t n = 1 + rng() % 9;
    GraphBuilder gb(n);
    for (int e = static_cast<int>(rng() % (2 * n + 1)); e > 0; --e) gb.add_attack(1 + rng() % n, 1 + rng() % n);
    const vash::Af g = gb.build();
    FeatureBuilder fb(g);
    for (int32_t q = 0; q < n; ++q) {
      // Reachability against the attack direction by repeated relaxation.
      std::vector<bool> reach(n, false);
      for (bool changed = true; changed;) {
        changed = false;
        for (int32_t a = 0; a < n; ++a)
          for (int32_t t : g.attacks[a])
            if ((t == q || reach[t]) && !reach[a]) reach[a] = changed = true;
      }
      fb.attacker_closure(q);
      std::vector<int32_t> order = fb.order();
      fb.clear_closure();
      ASSERT_EQ(order.front(), q);
      std::multiset<int32_t> rest(order.begin() + 1, order.end());
      std::multiset<int32_t> expected;
      for (int32_t a = 0; a < n; ++a)
        if (reach[a]) expected.insert(a);
      ASSERT_EQ(rest, expected) << iter << " q " << q;
    }
  }
}

// The five semantics computed the plain way over the whole framework: one
// score per argument, each sweep updating q's closure in breadth-first order
// (with q's repeat) and then every other argument, reading the graph's own
// attackers lists, the test after the whole sweep. Arguments outside the
// closure are never read by it, so the builder, which sweeps the closure
// only and may stage the sweeps, must give bit-identical vectors.
FeatureVector reference_features(const vash::Af& g, int32_t q) {
  const int32_t n = g.num_arguments;
  std::vector<int32_t> order = {q};
  std::vector<uint8_t> unvisited(n, 1);
  for (size_t i = 0; i < order.size(); ++i)
    for (int32_t b : g.attackers[order[i]])
      if (unvisited[b]) unvisited[b] = 0, order.push_back(b);
  for (int32_t a = 0; a < n; ++a)
    if (unvisited[a] && a != q) order.push_back(a);

  enum Kind { H, SelfZero, Max, Card, Euclid };
  auto run = [&](Kind kind) {
    std::vector<double> s(n, 1.0);
    double prev = 0.0;
    for (;;) {
      for (int32_t a : order) {
        const auto att = g.attackers[static_cast<int32_t>(a)];
        double sum = 0.0, m = 0.0, sq = 0.0;
        bool self = false;
        for (int32_t b : att) {
          if (kind == SelfZero && b == a) {
            self = true;
            break;
          }
          sum += s[b];
          m = std::max(m, s[b]);
          sq += s[b] * s[b];
        }
        const double k = static_cast<double>(att.size());
        switch (kind) {
          case H: s[a] = 1.0 / (sum + 1.0); break;
          case SelfZero:
            if (self) s[a] = 0.0;
            if (s[a] != 0.0) s[a] = 1.0 / (sum + 1.0);
            break;
          case Max: s[a] = 1.0 / (m + 1.0); break;
          case Card: s[a] = att.empty() ? 1.0 : 1.0 / ((sum / k + 1.0) + k); break;
          case Euclid: s[a] = 1.0 / (std::sqrt(sq) + 1.0); break;
        }
      }
      const double d = std::fabs(prev - s[q]);
      prev = s[q];
      if (d <= 0.0001) return s[q];
    }
  };
  FeatureVector f{};
  f[8] = std::find(g.attackers[q].begin(), g.attackers[q].end(), q) != g.attackers[q].end() ? 0.0f : 0.5f;
  f[6] = static_cast<float>(g.attacks[q].size()) / (static_cast<float>(n) - 1.0f);
  f[7] = static_cast<float>(g.attackers[q].size()) / (static_cast<float>(n) - 1.0f);
  f[0] = 0.5f;
  f[1] = static_cast<float>(run(H));
  f[2] = static_cast<float>(run(Card));
  f[3] = static_cast<float>(run(SelfZero));
  f[4] = static_cast<float>(run(Max));
  f[5] = static_cast<float>(run(Euclid));
  return f;
}

bool same_bits(const FeatureVector& a, const FeatureVector& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(NorraFeatures, MatchPlainComputationBitForBit) {
  std::mt19937 rng(31);
  for (int iter = 0; iter < 4000; ++iter) {
    int32_t n = 1 + rng() % 12;
    GraphBuilder gb(n);
    for (int e = static_cast<int>(rng() % (3 * n + 1)); e > 0; --e) gb.add_attack(1 + rng() % n, 1 + rng() % n);
    const vash::Af g = gb.build();
    FeatureBuilder fb(g);
    for (int32_t q = 0; q < n; ++q) {
      const FeatureVector want = reference_features(g, q);
      ASSERT_TRUE(same_bits(fb.build_features(q), want)) << "iter " << iter << " q " << q;
    }
  }
}

// Frameworks of up to a few hundred arguments whose closures are deep:
// chains and cycles with random attacks back from far levels (the members
// that keep older scores), self-attacks, and queries outside every cycle.
vash::Af deep_framework(std::mt19937& rng) {
  const int32_t n = 2 + static_cast<int32_t>(rng() % 300);
  GraphBuilder gb(n);
  const int shape = static_cast<int>(rng() % 3);
  for (int32_t a = 1; a < n; ++a) {
    if (shape != 2 || rng() % 4 != 0) gb.add_attack(a + 1, a);  // a chain toward argument 1
  }
  if (shape == 1) gb.add_attack(1, n);  // closes the chain into one cycle
  for (int e = static_cast<int>(rng() % (n / 4 + 2)); e > 0; --e) gb.add_attack(1 + rng() % n, 1 + rng() % n);
  return gb.build();
}

TEST(NorraFeatures, StagedSweepsMatchPlainSweepsOnDeepFrameworks) {
  std::mt19937 rng(47);
  int staged = 0, plain = 0;
  for (int iter = 0; iter < 600; ++iter) {
    const vash::Af g = deep_framework(rng);
    FeatureBuilder fb(g), reference(g);
    reference.set_staged(false);
    for (int pick = 0; pick < 4; ++pick) {
      const int32_t q = static_cast<int32_t>(rng() % static_cast<uint32_t>(g.num_arguments));
      const FeatureVector got = fb.build_features(q);
      (fb.staged() ? staged : plain)++;
      ASSERT_TRUE(same_bits(got, reference.build_features(q))) << "iter " << iter << " q " << q;
      ASSERT_FALSE(reference.staged());
      if (iter % 8 == 0) {
        ASSERT_TRUE(same_bits(got, reference_features(g, q))) << "iter " << iter << " q " << q;
      }
    }
  }
  // Both routes ran: the staged sweeps, and the plain ones for closures whose
  // kept scores would be too many (a chain read back from hundreds of levels).
  EXPECT_GT(staged, 0);
  EXPECT_GT(plain, 0);
}

TEST(NorraFeatures, StagedSweepsOnTheCasesThatShapeThem) {
  // 1-based attacks; the query is argument 1.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"unattacked query", "p af 3\n1 2\n2 3\n"},
      {"query attacks only itself", "p af 2\n1 1\n2 1\n"},
      {"self-attacking query on a longer cycle", "p af 4\n1 1\n2 1\n3 2\n1 3\n4 4\n4 2\n"},
      {"repeat among the query's own attackers", "p af 3\n2 1\n1 2\n3 1\n"},
      {"repeat deep in the closure", "p af 6\n2 1\n3 2\n4 3\n5 4\n1 5\n6 5\n1 6\n"},
      {"read back from three levels down", "p af 6\n2 1\n3 2\n4 3\n5 4\n6 5\n2 6\n3 6\n"},
      {"no cycle through the query", "p af 5\n2 1\n3 2\n2 3\n4 3\n5 4\n4 5\n"},
  };
  for (const auto& [what, text] : cases) {
    const vash::Af g = parsed(text);
    FeatureBuilder fb(g);
    for (int32_t q = 0; q < g.num_arguments; ++q) {
      const FeatureVector got = fb.build_features(q);
      EXPECT_TRUE(fb.staged()) << what;
      EXPECT_TRUE(same_bits(got, reference_features(g, q))) << what << " q " << q + 1;
    }
  }
}

// Parses norra-features output into (arg, verdict, vector) rows.
struct Row {
  int64_t arg;
  std::string verdict;
  FeatureVector f;
};
std::vector<Row> parse_rows(const std::string& out) {
  std::vector<Row> rows;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    Row r{};
    std::vector<std::string> cells;
    std::stringstream cs(line);
    for (std::string c; std::getline(cs, c, ',');) cells.push_back(c);
    EXPECT_EQ(cells.size(), 11u) << line;
    if (cells.size() != 11) continue;
    r.arg = std::stoll(cells[0]);
    r.verdict = cells[1];
    for (int i = 0; i < 9; ++i) {
      const std::string& c = cells[2 + i];
      auto res = std::from_chars(c.data(), c.data() + c.size(), r.f[i]);
      EXPECT_TRUE(res.ec == std::errc() && res.ptr == c.data() + c.size()) << c;
    }
    rows.push_back(r);
  }
  return rows;
}

TEST(NorraFeatures, ToolPrintsTheSameVectorsAsBuildFeatures) {
  testing_support::TempDir dir;
  std::mt19937 rng(9);
  std::vector<std::string> texts = {"p af 1\n1 1\n", "p af 3\n1 2\n2 3\n"};
  for (int k = 0; k < 6; ++k) {
    int32_t n = 5 + rng() % 60;
    std::string t = "p af " + std::to_string(n) + "\n";
    for (int32_t e = 0; e < 2 * n; ++e) {
      t += std::to_string(1 + rng() % n);
      t += ' ';
      t += std::to_string(1 + rng() % n);
      t += '\n';
    }
    texts.push_back(t);
  }
  const std::string tool = testing_support::built_program("norra-features");
  for (size_t k = 0; k < texts.size(); ++k) {
    std::string name = "r";  // appended, not operator+: g++ 12 warns falsely (-Wrestrict) on the latter
    name += std::to_string(k);
    std::string path = dir.write(name, texts[k]);
    vash::Af g = parsed(texts[k]);
    const int32_t n = g.num_arguments;
    const vash::GroundedLabels labels = vash::grounded_labelling(g);
    FeatureBuilder fb(g);
    for (const char* problem : {"DS-PR", "DC-CO", "DC-ST"}) {
      TaskKind kind = problem[1] == 'C' ? TaskKind::Credulous : TaskKind::Skeptical;
      Semantics sem = problem[3] == 'P' ? Semantics::Preferred : problem[3] == 'C' ? Semantics::Complete : Semantics::Stable;
      auto verdict = [&](int32_t q) {
        GroundedVerdict v = grounded_verdict(g, labels, kind, sem, q);
        return std::string(v == GroundedVerdict::Accepted ? "YES" : v == GroundedVerdict::Rejected ? "NO" : "UND");
      };
      // Every argument as an explicit query (reversed, to check output follows query order), on 3 threads.
      std::vector<std::string> args = {"-f", path, "-p", problem, "-j", "3"};
      for (int32_t q = n; q >= 1; --q) args.push_back(std::to_string(q));
      auto r = testing_support::run_process(tool, args);
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<Row> rows = parse_rows(r.out);
      ASSERT_EQ(rows.size(), static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) {
        int32_t q = n - 1 - i;
        EXPECT_EQ(rows[i].arg, q + 1);
        EXPECT_EQ(rows[i].verdict, verdict(q)) << path << " " << problem << " q " << q;
        EXPECT_TRUE(same_bits(rows[i].f, fb.build_features(q))) << path << " q " << q;
      }
      // --undecided lists exactly the undecided arguments, ascending.
      r = testing_support::run_process(tool, {"-f", path, "-p", problem, "--undecided"});
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<int64_t> expected, got;
      for (int32_t q = 0; q < n; ++q)
        if (verdict(q) == "UND") expected.push_back(q + 1);
      for (const Row& row : parse_rows(r.out)) {
        got.push_back(row.arg);
        EXPECT_EQ(row.verdict, "UND");
        EXPECT_TRUE(same_bits(row.f, fb.build_features(row.arg - 1)));
      }
      EXPECT_EQ(got, expected) << path << " " << problem;
    }
  }
}

// Threads the system refuses to start (here: 1 GB stacks in a 3 GB address
// space, so only a couple fit) mean fewer workers, not an abort.
TEST(NorraFeatures, ToolFinishesWhenThreadsCannotStart) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address-space limit leaves no room for the sanitizer's shadow memory";
#endif
  testing_support::TempDir dir;
  std::string text = "p af 40\n";
  for (int a = 1; a < 40; ++a) text += std::to_string(a) + " " + std::to_string(a + 1) + "\n" +
                                      std::to_string(a + 1) + " " + std::to_string(a) + "\n";
  const std::string path = dir.write("c.i23", text);
  const std::string tool = testing_support::built_program("norra-features");
  auto one = testing_support::run_process(tool, {"-f", path, "--undecided", "-j", "1"});
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(parse_rows(one.out).size(), 40u);
  auto many = testing_support::run_process(
      "/bin/sh", {"-c", "ulimit -s 1000000 && ulimit -v 3000000 && exec \"$0\" -f \"$1\" --undecided -j 16", tool, path});
  EXPECT_EQ(many.status, 0) << many.err;
  EXPECT_EQ(many.out, one.out);
}

TEST(NorraFeatures, ToolRejectsBadRequests) {
  testing_support::TempDir dir;
  std::string path = dir.write("c.i23", "p af 3\n1 2\n2 3\n");
  const std::string tool = testing_support::built_program("norra-features");
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {{"-f", path, "0"}, "query '0' is not an argument number in 1..3", 1},
      {{"-f", path, "4"}, "query '4' is not an argument number in 1..3", 1},
      {{"-f", path, "x"}, "query 'x' is not an argument number in 1..3", 1},
      {{"-f", path}, "give either query numbers or --undecided", 1},
      {{"-f", path, "--undecided", "1"}, "give either query numbers or --undecided", 1},
      {{"-f", path, "-p", "DX-CO", "1"}, "-p: unknown problem 'DX-CO'", 1},
      {{"-f", dir.path() + "/none.i23", "1"}, "Should have been able to read the file", 1},
      {{"1"}, "--input_AF is required", 2},
  };
  for (const Case& c : cases) {
    auto r = testing_support::run_process(tool, c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

}  // namespace
