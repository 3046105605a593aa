// In-process checks of norra's framework readers: the layout they build, the
// apx and tgf syntaxes, the file reader against the buffer readers and the
// three formats of one framework against each other, the reading of -a, and
// that arbitrary bytes never crash them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/af_file.h"
#include "run_process.h"
#include "parser/af_reader.h"

namespace {

using Lists = std::vector<std::vector<int32_t>>;

TEST(NorraParse, I23LayoutKeepsFileOrderAndDropsRepeats) {
  vash::Af g;
  ASSERT_EQ(parse_i23("p af 3\n1 2\n2 3\n", "t.i23", g), "");
  EXPECT_EQ(g.num_arguments, 3);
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
  EXPECT_EQ(g.num_arguments, 0);
  EXPECT_TRUE(g.attacks.empty() && g.attackers.empty());
}

TEST(NorraParse, ApxAndTgfNumberArgumentsInDeclarationOrder) {
  vash::Af g;
  ASSERT_EQ(parse_apx("arg(x).\n arg( y ) .\n%c \xff\x01\narg(z).\natt(z,x).\n#c\n\natt(y , y).\r\n", "t.apx", g), "");
  EXPECT_EQ(g.num_arguments, 3);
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
  const std::string tgf_reserved = "names cannot hold ',', '[' or ']', which extensions are written with";
  const std::string apx_reserved = "names cannot hold '[' or ']', which extensions are written with";
  const Case faults[] = {
      {false, "arg(a).\nargument(b).\n", "t:2: expected arg(NAME). or att(NAME,NAME)."},
      {false, "arg(a).\narg(a).\n", "t:2: argument 'a' declared twice"},
      {false, "arg(a).\natt(a,b).\n", "t:2: attack names the undeclared argument 'b'"},
      {false, "arg(a).\natt(a).\n", "t:2: expected arg(NAME). or att(NAME,NAME)."},
      {false, "arg(a).\natt(a,a)\n", "t:2: expected arg(NAME). or att(NAME,NAME)."},
      {false, "arg(a).\narg(a b).\n", "t:2: expected arg(NAME). or att(NAME,NAME)."},
      // Outside comments a byte that is neither blank nor printable ASCII is
      // the fault, wherever it stands.
      {false, "arg(\xc3\xa9).\n", "t:1: unexpected byte 0xC3"},
      {false, std::string("arg(a).\n\0arg(b).\n", 16), "t:2: unexpected byte 0x00"},
      {true, "a\nb\x01" "c\n", "t:2: unexpected byte 0x01"},
      {true, "a\n#\na\ra\n", "t:3: unexpected byte 0x0D"},
      // Names cannot hold the bytes extensions are written with, so "[a,b]"
      // reads back one way.
      {true, "a,b\nc\n", "t:1: argument name 'a,b' holds ',': " + tgf_reserved},
      {true, "[x\n", "t:1: argument name '[x' holds '[': " + tgf_reserved},
      {true, "a\n#\na b]\n", "t:3: argument name 'b]' holds ']': " + tgf_reserved},
      {false, "arg(x]).\n", "t:1: argument name 'x]' holds ']': " + apx_reserved},
      {false, "arg(a).\natt([y,a).\n", "t:2: argument name '[y' holds '[': " + apx_reserved},
      // A name quoted in a fault is cut to a readable length.
      {false, "arg(" + std::string(500, 'n') + ").\narg(" + std::string(500, 'n') + ").\n",
       "t:2: argument '" + std::string(40, 'n') + "...(500 bytes)' declared twice"},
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
    vash::Af h;
    EXPECT_EQ(c.tgf ? parse_tgf(c.text, "t", h) : parse_apx(c.text, "t", h), c.fault) << c.text;
  }
}

// The file reader and the buffer readers, and the three syntaxes of one
// framework: names "1".."4" declared in the order 3, 1, 4, 2, so a name and a
// declaration position differ for every argument but one.
TEST(NorraParse, FileAndBufferReadersAndTheThreeFormatsAgree) {
  testing_support::TempDir dir;
  const std::string i23 = "p af 4\n3 1\n1 4\n4 2\n2 3\n3 3\n";
  const std::string apx = "arg(3).\narg(1).\narg(4).\narg(2).\natt(3,1).\natt(1,4).\natt(4,2).\natt(2,3).\natt(3,3).\n";
  const std::string tgf = "3\n1\n4\n2\n#\n3 1\n1 4\n4 2\n2 3\n3 3\n";
  struct Case {
    std::string format, text;
  };
  for (const Case& c : {Case{"i23", i23}, Case{"apx", apx}, Case{"tgf", tgf}}) {
    SCOPED_TRACE(c.format);
    vash::Af from_file, from_buffer;
    ASSERT_EQ(read_framework(dir.write("f." + c.format, c.text), c.format, from_file), "");
    const std::string err = c.format == "i23"   ? parse_i23(c.text, "f", from_buffer)
                            : c.format == "apx" ? parse_apx(c.text, "f", from_buffer)
                                                : parse_tgf(c.text, "f", from_buffer);
    ASSERT_EQ(err, "");
    EXPECT_EQ(from_file.attacks.to_vectors(), from_buffer.attacks.to_vectors());
    EXPECT_EQ(from_file.attackers.to_vectors(), from_buffer.attackers.to_vectors());
    EXPECT_EQ(from_file.names, from_buffer.names);
    EXPECT_EQ(from_file.self_attacking, from_buffer.self_attacking);
    // In every format, argument "k" attacks the same arguments, by name.
    for (int32_t a = 0; a < 4; ++a) {
      std::string name;
      from_file.append_name(name, a);
      std::vector<std::string> targets;
      for (int32_t t : from_file.attacks[a]) {
        targets.emplace_back();
        from_file.append_name(targets.back(), t);
      }
      const std::vector<std::string> want = name == "1"   ? std::vector<std::string>{"4"}
                                            : name == "2" ? std::vector<std::string>{"3"}
                                            : name == "3" ? std::vector<std::string>{"1", "3"}
                                                          : std::vector<std::string>{"2"};
      EXPECT_EQ(targets, want) << "argument " << name;
    }
  }
}

// -a as the front solver reads it: with a name table the exact name, else the
// 1-based number.
TEST(NorraParse, FindArgumentNamesOrNumbers) {
  vash::Af named, numbered;
  ASSERT_EQ(parse_tgf("3\n1\nx\n#\n3 1\n", "t.tgf", named), "");
  ASSERT_EQ(parse_i23("p af 3\n1 2\n", "t.i23", numbered), "");
  struct Case {
    const vash::Af* af;
    std::string text;
    int32_t q;          // expected index, or -1 with `fault`
    std::string fault;  // the diagnostic
  };
  const Case cases[] = {
      {&named, "1", 1, ""},
      {&named, "3", 0, ""},
      {&named, "x", 2, ""},
      {&named, "2", -1, "-a '2' names no argument of F"},
      {&named, "+1", -1, "-a '+1' names no argument of F"},
      {&named, "01", -1, "-a '01' names no argument of F"},
      {&numbered, "1", 0, ""},
      {&numbered, "+3", -1, "-a '+3' is not an unsigned decimal argument number"},  // digits only, as vash-orvix
      {&numbered, "003", 2, ""},
      {&numbered, "0", -1, "index out of range: argument 0 is not in 1..3"},
      {&numbered, "4", -1, "index out of range: argument 4 is not in 1..3"},
      {&numbered, "18446744073709551615", -1, "index out of range: argument 18446744073709551615 is not in 1..3"},
      {&numbered, "18446744073709551616", -1, "-a '18446744073709551616' is not an unsigned decimal argument number"},
      {&numbered, "x", -1, "-a 'x' is not an unsigned decimal argument number"},
      // A text quoted in the message is cut to a readable length.
      {&numbered, std::string(1000000, '9'), -1,
       "-a '" + std::string(40, '9') + "...(1000000 bytes)' is not an unsigned decimal argument number"},
      {&named, std::string(100, 'y'), -1, "-a '" + std::string(40, 'y') + "...(100 bytes)' names no argument of F"},
  };
  for (const Case& c : cases) {
    int32_t q = -1;
    EXPECT_EQ(find_argument(*c.af, c.text, "F", q), c.fault) << c.text;
    if (c.fault.empty()) {
      EXPECT_EQ(q, c.q) << c.text;
    }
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
    vash::Af g;
    const std::string err = iter % 3 == 0 ? parse_i23(view, "m.f", g)
                            : iter % 3 == 1 ? parse_apx(view, "m.f", g)
                                            : parse_tgf(view, "m.f", g);
    if (err.empty()) {
      ASSERT_EQ(g.attacks.size(), static_cast<size_t>(g.num_arguments));
      ASSERT_EQ(g.attacks.total(), g.attackers.total());
      for (int32_t b : g.attacks.items) ASSERT_LT(b, g.num_arguments) << text;
      for (int32_t b : g.attackers.items) ASSERT_LT(b, g.num_arguments) << text;
    } else {
      EXPECT_EQ(err.rfind("m.f:", 0), 0u) << err;
      EXPECT_NE(err.find(": ", 4), std::string::npos) << err;
    }
  }
}

}  // namespace
