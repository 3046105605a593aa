// In-process tests of the shell answers: which requests the shell answers
// itself, with what text, and which ones reach the solver's callback (recorded
// by a stub, so these tests do not depend on the search).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "search/labeling.h"
#include "core/af.h"
#include "shell/answers.h"
#include "core/i23_reader.h"
#include "shell/solver.h"

namespace {

using namespace vash;

struct AnswerCase {
  std::string file;    // i23 text
  Problem problem;     // request
  int32_t query;       // 0-based, -1 for none
  std::string out;     // exact standard output of the shell
  bool reaches_solve;  // the callback was called (with the grounded labelling)
};

TEST(ShellAnswers, CountsAndGroundedLabelling) {
  const std::string self_and_target = "p af 2\n1 1\n1 2\n";  // every argument attacked
  const std::string cycle = "p af 2\n1 2\n2 1\n";           // every argument attacked
  const std::string one_two_three = "p af 3\n1 2\n";        // 1 attacks 2, 3 unattacked
  const std::string chain = "p af 3\n1 2\n2 3\n";
  const std::string cycle_plus = "p af 4\n1 2\n2 1\n2 3\n";  // 4 unattacked, 1..3 undecided
  const std::vector<AnswerCase> cases = {
      {self_and_target, DS_PR, 0, "NO\n", false},
      {self_and_target, DC_CO, 0, "NO\n", false},
      {self_and_target, DS_ST, 0, "", true},  // no stable extension may exist: not settled here
      {cycle, SE_GR, -1, "[]\n", false},
      {cycle, SE_CO, -1, "[]\n", false},
      {cycle, EE_GR, -1, "[[]]\n", false},
      {cycle, DS_GR, 0, "NO\n", false},
      {cycle, DC_GR, 1, "NO\n", false},
      {cycle, DS_CO, 0, "NO\n", false},
      {cycle, DC_PR, 0, "", true},
      {cycle, DS_ST, 1, "", true},
      {one_two_three, DC_PR, 0, "YES\n", false},
      {cycle_plus, DS_CO, 0, "NO\n", false},  // undecided: not in the grounded extension, so not in every complete one
      {cycle_plus, DS_GR, 3, "YES\n", false},
      {one_two_three, DS_ID, 2, "YES\n", false},
      {one_two_three, DC_ST, 0, "", true},
      {one_two_three, DS_ST, 1, "", true},
      {one_two_three, SE_GR, -1, "[1,3]\n", false},
      {one_two_three, SE_CO, -1, "[1,3]\n", false},
      {one_two_three, EE_GR, -1, "[[1,3]]\n", false},
      {one_two_three, DS_GR, 1, "NO\n", false},
      {one_two_three, DC_GR, 2, "YES\n", false},
      {one_two_three, DS_PR, 1, "NO\n", false},
      {chain, DS_PR, 2, "YES\n", false},   // attacked, but IN in the grounded labelling
      {chain, DC_SST, 1, "NO\n", false},   // OUT in the grounded labelling
      {cycle_plus, DC_CO, 0, "", true},
      {cycle_plus, DS_STG, 2, "", true},
      {cycle_plus, DS_GR, 0, "NO\n", false},
      {cycle_plus, SE_GR, -1, "[4]\n", false},
      {"p af 0\n", SE_GR, -1, "[]\n", false},
      {"p af 0\n", EE_GR, -1, "[[]]\n", false},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.file + problem_to_string(c.problem) + " q=" + std::to_string(c.query));
    Af af;
    ASSERT_EQ(parse_i23_buffer(c.file.data(), c.file.size(), "t", af), "");
    int calls = 0;
    Solver solver("banner", {}, [&](Problem p, Options&, Af& got, Labeling& grounded, int32_t q) {
      ++calls;
      EXPECT_EQ(p, c.problem);
      EXPECT_EQ(q, c.query);
      EXPECT_EQ(&got, &af);
      EXPECT_EQ(grounded.level, 0);
      EXPECT_TRUE(grounded.must_in.empty());  // the labelling arrives completed
      return 0;
    });
    Options options{{"-sd", "asc_in"}};
    testing::internal::CaptureStdout();
    const int status = answer_from_shell(solver, c.problem, options, af, c.query);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(calls, c.reaches_solve ? 1 : 0);
  }
}

}  // namespace
