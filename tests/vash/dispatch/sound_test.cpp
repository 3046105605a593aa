// End-to-end runs of -sound and -explain: the built vash-orvix on tiny files,
// with a stand-in norra first on PATH that prints its arguments one per line
// on standard error (which passes through) and answers YES, so a hand-over
// shows the problem it was asked. Every case checks standard
// output, standard error and the exit status exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dispatch/sound_route.h"
#include "run_process.h"

namespace {

using testing_support::ProcessResult;
using testing_support::RunOptions;
using testing_support::TempDir;

// 2 attacks itself and 1: no stable extension, so DS-ST accepts both.
const char* const kNoStable = "p af 2\n2 1\n2 2\n";
// 1 unattacked, 2 attacks only itself: no stable extension; grounded IN {1}.
const char* const kUnattackedNoStable = "p af 2\n2 2\n";
// Grounded: 1 and 3 IN, 2 OUT; 4 attacks itself: no stable extension.
const char* const kOutNoStable = "p af 4\n1 2\n2 3\n4 4\n";
// 1 -> 2 -> 3 -> 3: stage extensions {1} and {2}, so the unattacked 1 is not
// skeptically accepted and the grounded-OUT 2 is credulously accepted.
const char* const kStage = "p af 3\n1 2\n2 3\n3 3\n";
const char* const kMutual = "p af 2\n1 2\n2 1\n";  // 1 <-> 2
// Five arguments, 5 <-> 4, the rest attacked by 4 and undecided.
const char* const kFive = "p af 5\n5 4\n4 5\n4 1\n4 2\n4 3\n";
// 3 <-> 4, both attack 2, 2 attacks 1: defending 1 takes a choice between 3
// and 4, which propagation alone cannot make.
const char* const kChoice = "p af 4\n2 1\n3 2\n4 2\n3 4\n4 3\n";

class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string script = dir_.write("bin/norra", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >&2\necho YES\n");
    chmod(script.c_str(), 0755);
    path_env_ = "PATH=" + dir_.path() + "/bin:/usr/bin:/bin";
  }

  ProcessResult run(const std::vector<std::string>& args) {
    RunOptions options;
    options.env_set = {path_env_};
    return testing_support::run_process(testing_support::built_program("vash-orvix"), args, options);
  }

  struct Case;
  void check(const std::vector<Case>& cases);

  TempDir dir_;
  std::string path_env_;
};

struct Sound::Case {
  std::string name;
  const char* file;
  std::vector<std::string> args;  // after -f FILE
  std::string out, err;           // exact streams; "<FILE>" in `err` stands for the file's path; an
                                  // `err` ending in "*" is a prefix (the engine's own wording follows)
  int status;
};

void Sound::check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const std::string file = dir_.write("f.i23", c.file);
    std::vector<std::string> args = {"-f", file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string& out = c.out;
    std::string err = c.err;
    if (const size_t at = err.find("<FILE>"); at != std::string::npos) err.replace(at, 6, file);
    const ProcessResult r = run(args);
    EXPECT_EQ(r.out, out) << c.name;
    if (!err.empty() && err.back() == '*') {
      const std::string prefix = err.substr(0, err.size() - 1);
      EXPECT_EQ(r.err.substr(0, prefix.size()), prefix) << c.name;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    } else {
      EXPECT_EQ(r.err, err) << c.name;
    }
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

// Answers that do not depend on the engine: the shell's shortcuts under both
// settings, the explain lines of the searches of -sound 0, and the options.
TEST_F(Sound, ShortcutsAndExplainLines) {
  const std::string ns = "c not exact: ";
  const std::vector<Case> cases = {
      // The smallest case without a stable extension, as -sound 0 has always answered it.
      {"DS-ST from an admissibility search", kNoStable, {"-p", "DS-ST", "-a", "2", "-limit", "10"}, "NO\n", "", 0},
      {"... says it is not exact", kNoStable, {"-p", "DS-ST", "-a", "2", "-limit", "10", "-explain", "1"}, "NO\n",
       ns + "no admissible set contains 2, or one contains an attacker of it\n", 0},
      {"DC-ST self-attacker is NO either way", kNoStable, {"-p", "DC-ST", "-a", "2", "-sound", "1", "-explain", "1"},
       "NO\n", "c exact: query attacks itself\n", 0},
      // Unattacked and grounded-IN queries: DS-ST YES holds, DC-ST YES does not.
      {"DS-ST unattacked", kUnattackedNoStable, {"-p", "DS-ST", "-a", "1", "-sound", "1", "-explain", "1"}, "YES\n",
       "c exact: query is unattacked\n", 0},
      {"DC-ST grounded IN, -sound 0", kUnattackedNoStable, {"-p", "DC-ST", "-a", "1", "-limit", "1", "-explain", "1"},
       "YES\n", ns + "grounded labelling\n", 0},
      // Grounded OUT: DC-ST NO holds, DS-ST NO does not.
      {"DC-ST grounded OUT", kOutNoStable, {"-p", "DC-ST", "-a", "2", "-sound", "1", "-explain", "1"}, "NO\n",
       "c exact: grounded labelling\n", 0},
      {"DS-ST grounded OUT, -sound 0", kOutNoStable, {"-p", "DS-ST", "-a", "2", "-limit", "1", "-explain", "1"},
       "NO\n", ns + "grounded labelling\n", 0},
      {"DS-ST grounded IN", kOutNoStable, {"-p", "DS-ST", "-a", "3", "-sound", "1", "-explain", "1"}, "YES\n",
       "c exact: grounded labelling\n", 0},
      // Stage: only "attacks itself: NO" and "unattacked: DC-STG YES" hold.
      // Without any budget -sound 0 is exact too: the engine decides.
      {"DS-STG unattacked, no budget", kStage, {"-p", "DS-STG", "-a", "1", "-explain", "1"}, "NO\n",
       "c exact: stage extension [2] leaves out 1\n", 0},
      {"DS-STG unattacked, -sound 0 with a budget", kStage, {"-p", "DS-STG", "-a", "1", "-limit", "5", "-explain", "1"},
       "YES\n", ns + "query is unattacked\n", 0},
      {"DC-STG unattacked", kStage, {"-p", "DC-STG", "-a", "1", "-sound", "1", "-explain", "1"}, "YES\n",
       "c exact: query is unattacked\n", 0},
      {"DC-STG grounded OUT, no budget", kStage, {"-p", "DC-STG", "-a", "2", "-explain", "1"}, "YES\n",
       "c exact: stage extension [2] contains 2\n", 0},
      {"DS-STG self-attacker", kStage, {"-p", "DS-STG", "-a", "3", "-sound", "1", "-explain", "1"}, "NO\n",
       "c exact: query attacks itself\n", 0},
      // Shortcuts exact for the other semantics.
      {"DS-PR grounded OUT", kStage, {"-p", "DS-PR", "-a", "2", "-sound", "1", "-explain", "1"}, "NO\n",
       "c exact: grounded labelling\n", 0},
      {"SE-GR", kStage, {"-p", "SE-GR", "-explain", "1"}, "[1]\n", "c exact: grounded labelling\n", 0},
      {"DS-CO, every argument attacked", kMutual, {"-p", "DS-CO", "-a", "1", "-explain", "1"}, "NO\n",
       "c exact: grounded labelling\n", 0},
      // The searches of -sound 0.
      {"DC-CO witness", kMutual, {"-p", "DC-CO", "-a", "2", "-explain", "1"}, "YES\n",
       "c exact: admissible set [2] contains 2\n", 0},
      {"DC-SST admissible YES", kMutual, {"-p", "DC-SST", "-a", "2", "-limit", "5", "-explain", "1"}, "YES\n",
       ns + "admissible set [2] contains 2\n", 0},
      {"DS-PR refuted by an attacker", kMutual, {"-p", "DS-PR", "-a", "1", "-limit", "5", "-explain", "1"}, "NO\n",
       "c exact: no admissible set contains 1, or one contains an attacker of it\n", 0},
      {"hand-over", kFive, {"-p", "DC-CO", "-a", "1", "-limit", "0", "-explain", "1"},
       "YES\n",
       "-p\nDC-CO\n-a\n1\n-f\n<FILE>\n--handover-facts\nroute=credulous,budget=steps,steps=0,query=stopped,attackers=skipped\n"
       "c approximate: norra after 0 steps\n",
       0},
      {"depth-bounded YES", kMutual, {"-p", "DC-CO", "-a", "1", "-mode", "1", "-explain", "1"}, "YES\n",
       "c exact: depth-bounded check found an admissible set containing 1\n", 0},
      {"depth-bounded skeptical YES", kNoStable, {"-p", "DS-PR", "-a", "1", "-mode", "1", "-limit", "3", "-explain", "1"},
       "NO\n", ns + "depth-bounded check found no admissible set containing 1\n", 0},
      // The options themselves.
      {"-sound 0 -explain 0 is today's output", kMutual, {"-p", "DC-CO", "-a", "1", "-sound", "0", "-explain", "0"},
       "YES\n", "", 0},
      {"-sound does not convert", kStage, {"-p", "DS-PR", "-a", "2", "-sound", "yes"}, "",
       "vash-orvix: stoi: invalid value 'yes' for option -sound\n", 1},
      {"-explain out of range", kStage, {"-p", "SE-GR", "-explain", "99999999999"}, "",
       "vash-orvix: stoi: value '99999999999' out of range for option -explain\n", 1},
  };
  check(cases);
}

// Where a shortcut does not hold, -sound 1 asks the engine, which answers the
// semantics asked; a verdict it cannot reach goes to norra, DC-PR as DC-CO.
TEST_F(Sound, EngineAnswersWhereShortcutsDoNot) {
  const std::vector<Case> cases = {
      {"no stable extension: DS-ST accepts a self-attacker", kNoStable,
       {"-p", "DS-ST", "-a", "2", "-limit", "10", "-sound", "1"}, "YES\n", "", 0},
      {"... and an attacked argument", kNoStable, {"-p", "DS-ST", "-a", "1", "-sound", "1", "-explain", "1"}, "YES\n",
       "c exact: *", 0},
      {"no stable extension: DC-ST rejects a grounded-IN argument", kOutNoStable,
       {"-p", "DC-ST", "-a", "3", "-sound", "1", "-explain", "1"}, "NO\n", "c exact: *", 0},
      {"no stable extension: DS-ST accepts a grounded-OUT argument", kOutNoStable,
       {"-p", "DS-ST", "-a", "2", "-limit", "10", "-sound", "1"}, "YES\n", "", 0},
      {"DS-STG unattacked but outside {2}", kStage, {"-p", "DS-STG", "-a", "1", "-sound", "1", "-explain", "1"}, "NO\n",
       "c exact: *", 0},
      {"DC-STG grounded OUT but in {2}", kStage, {"-p", "DC-STG", "-a", "2", "-sound", "1"}, "YES\n", "", 0},
      {"DC-ST with a stable extension", kMutual, {"-p", "DC-ST", "-a", "1", "-sound", "1"}, "YES\n", "", 0},
      {"no budget: searched, no notice", kMutual, {"-p", "DS-PR", "-a", "1", "-sound", "1"}, "NO\n", "", 0},
      {"witness with the file's names", kFive, {"-p", "DS-PR", "-a", "1", "-sound", "1", "-explain", "1"}, "NO\n",
       "c exact: admissible set [4] attacks 1\n", 0},
      {"-mode is ignored", kFive, {"-p", "DC-CO", "-a", "1", "-sound", "1", "-mode", "1"}, "YES\n", "", 0},
      {"step budget spent: DC-PR asked as DC-CO", kChoice, {"-p", "DC-PR", "-a", "1", "-sound", "1", "-limit", "0",
       "-explain", "1"}, "YES\n",
       "-p\nDC-CO\n-a\n1\n-f\n<FILE>\n--handover-facts\nroute=exact,budget=steps,steps=0,query=stopped,attackers=skipped,phase=admissible,stable=unknown,admissible=unknown\n"
       "c approximate: norra after 0 steps\n",
       0},
      {"-limit 0 still answers what propagation decides", kFive, {"-p", "DC-PR", "-a", "1", "-sound", "1", "-limit",
       "0", "-explain", "1"}, "YES\n", "c exact: admissible set [1,5] contains 1\n", 0},
      {"both budgets", kChoice, {"-p", "DS-PR", "-a", "1", "-sound", "1", "-limit", "1000", "-time-limit", "30",
       "-explain", "1"}, "YES\n", "c exact: *", 0},
      // A time budget of 0 leaves norra no time either: the run ends with the
      // no-answer error (the dispatch tests check that path).
      {"... DS-ID as DC-ID, captured", kFive, {"-p", "DS-ID", "-a", "1", "-sound", "1", "-limit", "-5"},
       "YES\n\n",
       "-p\nDC-ID\n-a\n1\n-f\n<FILE>\n--handover-facts\nroute=exact,budget=steps,steps=0,query=skipped,attackers=skipped,phase=attacker,stable=unknown,admissible=found\n",
       0},
  };
  check(cases);
}

TEST(SoundRoute, ExplainTextGetsTheFilesNames) {
  vash::Af af = vash::build_af(3, {{0, 1}});
  EXPECT_EQ(vash::fill_explain(af, "stable extension {W} contains {Q}", {0, 2}, 2),
            "stable extension [1,3] contains 3");
  af.names = {"a", "b", "c"};
  EXPECT_EQ(vash::fill_explain(af, "{Q}: {W}, {W}", {}, 1), "b: [], []");
  EXPECT_EQ(vash::fill_explain(af, "no {X} token {", {}, 0), "no {X} token {");
}

}  // namespace
