// In-process checks of the framework readers: the graph layout they build,
// the list growth rule, and that arbitrary bytes never crash them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "parser/af_reader.h"

namespace {

using Lists = std::vector<std::vector<uint32_t>>;

TEST(NorraParse, I23LayoutKeepsFileOrderAndRepeats) {
  Graph g;
  ASSERT_EQ(parse_i23("p af 3\n1 2\n2 3\n", "t.i23", g), "");
  EXPECT_EQ(g.num_arguments, 3u);
  EXPECT_EQ(g.attacks, (Lists{{1}, {2}, {}}));
  EXPECT_EQ(g.attackers, (Lists{{}, {0}, {1}}));

  ASSERT_EQ(parse_i23("p af 3\n3 1\n2 2\n3 1\n+2 +3 4\n", "t.i23", g), "");
  EXPECT_EQ(g.attacks, (Lists{{}, {1, 2}, {0, 0}}));
  EXPECT_EQ(g.attackers, (Lists{{2, 2}, {1}, {1}}));

  ASSERT_EQ(parse_i23("p af 0\n", "t.i23", g), "");
  EXPECT_EQ(g.num_arguments, 0u);
  EXPECT_TRUE(g.attacks.empty() && g.attackers.empty());
}

TEST(NorraParse, ListsGrowByTenThenDouble) {
  std::string text = "p af 2\n";
  Graph g;
  std::vector<size_t> seen;
  for (int k = 1; k <= 41; ++k) {
    text += "1 2\n";
    ASSERT_EQ(parse_i23(text, "t.i23", g), "");
    seen.push_back(g.attacks[0].capacity());
    EXPECT_EQ(g.attacks[0].capacity(), g.attackers[1].capacity());
  }
  EXPECT_EQ(seen[0], 10u);   // first append
  EXPECT_EQ(seen[9], 10u);   // 10 entries
  EXPECT_EQ(seen[10], 20u);  // 11th entry doubles
  EXPECT_EQ(seen[20], 40u);
  EXPECT_EQ(seen[40], 80u);
  EXPECT_EQ(g.attacks[1].capacity(), 0u);  // untouched lists hold no storage
}

TEST(NorraParse, ApxCountsLeadingArgLinesAndMapsNames) {
  Graph g;
  ASSERT_EQ(parse_apx("arg(x).\narg(y).\narg(z).\natt(z,x).\n#c\natt(y,y).\n", "t.apx", g), "");
  EXPECT_EQ(g.num_arguments, 3u);
  EXPECT_EQ(g.attacks, (Lists{{}, {1}, {0}}));
  EXPECT_EQ(g.attackers, (Lists{{2}, {1}, {}}));
  ASSERT_EQ(parse_apx("", "t.apx", g), "");
  EXPECT_EQ(g.num_arguments, 0u);
}

// Random edits of valid files: every result is a clean parse or a message
// naming the file and a line; sanitizer builds turn any overrun into a failure.
TEST(NorraParse, MutatedInputsNeverCrash) {
  const std::string seeds[] = {"p af 4\n1 2\n2 3\n# c\n3 4\n4 1\n", "arg(a).\narg(b).\natt(a,b).\natt(b,a).\n"};
  static const char kAlphabet[] = "0123456789+- #\n\r\t\fpaf().,rgt\v\xc2\xa0\xe2\x80\xff";
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  std::mt19937 rng(12345);
  for (int iter = 0; iter < 4000; ++iter) {
    std::string text = seeds[iter % 2];
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t pos = text.empty() ? 0 : rng() % (text.size() + 1);
      char c = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0: text.insert(text.begin() + static_cast<long>(pos), c); break;
        case 1: if (pos < text.size()) text.erase(pos, 1); break;
        default: if (pos < text.size()) text[pos] = c; break;
      }
    }
    Graph g;
    std::string err = iter % 2 ? parse_apx(text, "m.f", g) : parse_i23(text, "m.f", g);
    if (err.empty()) {
      uint64_t total_out = 0, total_in = 0;
      ASSERT_EQ(g.attacks.size(), g.num_arguments);
      for (const auto& l : g.attacks) {
        total_out += l.size();
        for (uint32_t b : l) ASSERT_LT(b, g.num_arguments) << text;
      }
      for (const auto& l : g.attackers) total_in += l.size();
      EXPECT_EQ(total_out, total_in);
    } else {
      EXPECT_EQ(err.rfind("m.f:", 0), 0u) << err;
      EXPECT_NE(err.find(": ", 4), std::string::npos) << err;
    }
  }
}

}  // namespace
