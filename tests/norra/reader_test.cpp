// In-process checks of the framework readers: the graph layout they build,
// the apx and tgf syntaxes, that both programs' readers give the same verdict
// and the same lists on the grammar table and on random bytes, and that
// arbitrary bytes never crash them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/af_file.h"
#include "i23_cases.h"
#include "parser/af_reader.h"

namespace {

using Lists = std::vector<std::vector<int32_t>>;

TEST(NorraParse, I23LayoutKeepsFileOrderAndDropsRepeats) {
  Graph g;
  ASSERT_EQ(parse_i23("p af 3\n1 2\n2 3\n", "t.i23", g), "");
  EXPECT_EQ(g.num_arguments, 3u);
  EXPECT_EQ(g.attacks.to_vectors(), (Lists{{1}, {2}, {}}));
  EXPECT_EQ(g.attackers.to_vectors(), (Lists{{}, {0}, {1}}));

  // A repeated attack counts once, where its first line put it.
  ASSERT_EQ(parse_i23("p af 3\n3 1\n2 2\n3 2\n3 1\n2 3\n3 2\n", "t.i23", g), "");
  EXPECT_EQ(g.attacks.to_vectors(), (Lists{{}, {1, 2}, {0, 1}}));
  EXPECT_EQ(g.attackers.to_vectors(), (Lists{{2}, {1, 2}, {1}}));
  // One flat array per direction, cut by offsets.
  EXPECT_EQ(g.attacks.offsets, (std::vector<size_t>{0, 0, 2, 4}));
  EXPECT_EQ(g.attacks.items, (std::vector<int32_t>{1, 2, 0, 1}));
  EXPECT_EQ(g.num_attackers, (std::vector<int32_t>{1, 2, 1}));

  ASSERT_EQ(parse_i23("p af 0\n", "t.i23", g), "");
  EXPECT_EQ(g.num_arguments, 0u);
  EXPECT_TRUE(g.attacks.empty() && g.attackers.empty());
}

TEST(NorraParse, ApxAndTgfNumberArgumentsInDeclarationOrder) {
  Graph g;
  ASSERT_EQ(parse_apx("arg(x).\n arg( y ) .\n%c\narg(z).\natt(z,x).\n#c\n\natt(y , y).\r\n", "t.apx", g), "");
  EXPECT_EQ(g.num_arguments, 3u);
  EXPECT_EQ(g.attacks.to_vectors(), (Lists{{}, {1}, {0}}));
  EXPECT_EQ(g.attackers.to_vectors(), (Lists{{2}, {1}, {}}));
  ASSERT_EQ(parse_tgf("x\ny\nz\n#\nz x\ny\ty\n", "t.tgf", g), "");
  EXPECT_EQ(g.attacks.to_vectors(), (Lists{{}, {1}, {0}}));
  // A file that starts with an i23 header is read as i23 under every format.
  ASSERT_EQ(parse_tgf("# c\np af 2\n1 2\n", "t.tgf", g), "");
  EXPECT_EQ(g.attacks.to_vectors(), (Lists{{1}, {}}));

  struct Case {
    bool tgf;
    std::string text;
    std::string fault;
  };
  const Case faults[] = {
      {false, "arg(a).\nargument(b).\n", "t:2: expected arg(NAME). or att(NAME,NAME)."},
      {false, "arg(a).\narg(a).\n", "t:2: argument 'a' declared twice"},
      {false, "arg(a).\natt(a,b).\n", "t:2: attack names the undeclared argument 'b'"},
      {false, "arg(a).\natt(a).\n", "t:2: expected arg(NAME). or att(NAME,NAME)."},
      {false, "arg(a).\natt(a,a)\n", "t:2: expected arg(NAME). or att(NAME,NAME)."},
      {false, "arg(a).\narg(a b).\n", "t:2: expected arg(NAME). or att(NAME,NAME)."},
      {false, "arg(\xc3\xa9).\n", "t:1: unexpected byte 0xC3 in argument name"},
      {true, "a\nb c\n", "t:2: expected one argument name per line before \"#\""},
      {true, "a\n#\na\n", "t:3: expected an attack: two argument names separated by blanks"},
      {true, "a\n#\na b\n", "t:3: attack names the undeclared argument 'b'"},
      {true, "a\n#\na a\n#\n", "t:4: a second separator line \"#\""},
      {true, "a\na\n", "t:2: argument 'a' declared twice"},
      // No argument declared: the last line is named, 1 for an empty file.
      {false, "", "t:1: no argument declared: expected arg(NAME)."},
      {false, "% c\n\n", "t:2: no argument declared: expected arg(NAME)."},
      {true, "", "t:1: no argument declared: expected one argument name per line before \"#\""},
      {true, "\n#\n", "t:2: no argument declared: expected one argument name per line before \"#\""},
  };
  for (const Case& c : faults) {
    Graph h;
    EXPECT_EQ(c.tgf ? parse_tgf(c.text, "t", h) : parse_apx(c.text, "t", h), c.fault) << c.text;
  }
}

// Both programs' readers give the same verdict, the same fault text and the
// same lists: on every row of the grammar table and on random byte soup.
void expect_same_reading(const std::string& text, const std::string& expected_fault, bool check_fault) {
  vash::Af af;
  Graph g;
  const std::string front = vash::parse_af_buffer(text.data(), text.size(), "t.i23", vash::AfFormat::i23, af);
  const std::string norra = parse_i23(text, "t.i23", g);
  ASSERT_EQ(front, norra) << text;
  if (check_fault) {
    ASSERT_EQ(front, expected_fault.empty() ? "" : "t.i23:" + expected_fault) << text;
  }
  if (!front.empty()) return;
  ASSERT_EQ(static_cast<uint64_t>(af.num_arguments), g.num_arguments);
  ASSERT_EQ(af.attacks.items, g.attacks.items);
  ASSERT_EQ(af.attacks.offsets, g.attacks.offsets);
  ASSERT_EQ(af.attackers.items, g.attackers.items);
  ASSERT_EQ(af.attackers.offsets, g.attackers.offsets);
}

TEST(NorraParse, BothProgramsReadTheSameFiles) {
  for (const testing_support::I23Case& c : testing_support::i23_cases()) {
    SCOPED_TRACE(c.name);
    expect_same_reading(c.content, c.fault, true);
  }
  const std::string alphabet = "pa f0123456789\n\r\t#+-x";
  std::mt19937 rng(99);
  for (int iter = 0; iter < 20000; ++iter) {
    std::string text = iter % 2 ? "p af 5\n" : "";
    const size_t len = rng() % 40;
    for (size_t i = 0; i < len; ++i) text += alphabet[rng() % alphabet.size()];
    expect_same_reading(text, "", false);
  }
}

// Random edits of valid files: every result is a clean parse or a message
// naming the file and a line; sanitizer builds turn any overrun into a failure.
TEST(NorraParse, MutatedInputsNeverCrash) {
  const std::string seeds[] = {"p af 4\n1 2\n2 3\n# c\n3 4\n4 1\n", "arg(a).\narg(b).\natt(a,b).\natt(b,a).\n",
                               "a\nb\n#\na b\nb a\n"};
  static const char kAlphabet[] = "0123456789+- #\n\r\t\fpaf().,rgt\v\xc2\xa0\xe2\x80\xff";
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  std::mt19937 rng(12345);
  for (int iter = 0; iter < 6000; ++iter) {
    std::string text = seeds[iter % 3];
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
    // Parse from an exactly sized heap copy, so a read past the end is caught by ASan.
    const std::vector<char> bytes(text.begin(), text.end());
    const std::string_view view(bytes.data(), bytes.size());
    Graph g;
    const std::string err = iter % 3 == 0 ? parse_i23(view, "m.f", g)
                            : iter % 3 == 1 ? parse_apx(view, "m.f", g)
                                            : parse_tgf(view, "m.f", g);
    if (err.empty()) {
      ASSERT_EQ(g.attacks.size(), g.num_arguments);
      ASSERT_EQ(g.attacks.total(), g.attackers.total());
      for (int32_t b : g.attacks.items) ASSERT_LT(static_cast<uint64_t>(b), g.num_arguments) << text;
      for (int32_t b : g.attackers.items) ASSERT_LT(static_cast<uint64_t>(b), g.num_arguments) << text;
    } else {
      EXPECT_EQ(err.rfind("m.f:", 0), 0u) << err;
      EXPECT_NE(err.find(": ", 4), std::string::npos) << err;
    }
  }
}

}  // namespace
