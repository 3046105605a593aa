// The classifier inside the built norra: the answer of a run is the embedded
// network's answer on the features norra-features reports for the same query,
// repeated runs agree, and problems without a model stop cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "nn/models.h"
#include "nn/predict.h"
#include "run_process.h"

using testing_support::built_program;
using testing_support::run_process;
using testing_support::TempDir;

namespace {

// Two cycles joined by attacks: the grounded labelling decides nothing, and
// the arguments differ in degree, so their feature vectors differ.
const char kFramework[] = "p af 5\n1 2\n2 1\n2 3\n3 4\n4 5\n5 3\n1 4\n";

TEST(NorraClassifier, AnswersAreTheNetworksOnTheReportedFeatures) {
  TempDir dir;
  const std::string file = dir.write("af.i23", kFramework);
  for (const ModelInfo& m : kModels) {
    const std::string problem(m.problem);
    auto feats = run_process(built_program("norra-features"), {"-p", problem, "-f", file, "--undecided"});
    ASSERT_EQ(feats.status, 0) << feats.err;
    std::istringstream lines(feats.out);
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
      // "arg,verdict,f0,...,f8"
      std::vector<std::string> cells;
      std::istringstream cs(line);
      for (std::string c; std::getline(cs, c, ',');) cells.push_back(c);
      ASSERT_EQ(cells.size(), 11u) << line;
      if (cells[1] != "UND") continue;
      FeatureVector f;
      for (int k = 0; k < 9; ++k) f[k] = std::strtof(cells[2 + k].c_str(), nullptr);
      RunConfig config;
      config.task_kind = m.task_kind;
      config.semantics = m.semantics;
      const Prediction prediction = predict_acceptance(config, f);
      ASSERT_FALSE(prediction.fault.has_value()) << *prediction.fault;
      const NetworkOutput out = prediction.output;
      const std::string expect = prediction.accepted() ? "YES\n" : "NO\n";
      for (int repeat = 0; repeat < 2; ++repeat) {
        auto r = run_process(built_program("norra"), {"-p", problem, "-a", cells[0], "-f", file});
        EXPECT_EQ(r.status, 0) << problem << " " << cells[0] << ": " << r.err;
        EXPECT_EQ(r.out, expect) << problem << " " << cells[0] << " z=" << out.z;
        EXPECT_EQ(r.err, "");
      }
      ++checked;
    }
    EXPECT_GE(checked, 3) << problem << ": " << feats.out;
  }
}

TEST(NorraClassifier, ProblemsWithoutAModelStopWithNothingOnStdout) {
  TempDir dir;
  const std::string file = dir.write("af.i23", kFramework);
  for (const char* problem : {"DC-PR", "DS-CO", "DS-ID"}) {
    for (bool verbose : {false, true}) {
      std::vector<std::string> args = {"-p", problem, "-a", "3", "-f", file};
      if (verbose) args.push_back("-v");
      auto r = run_process(built_program("norra"), args);
      EXPECT_EQ(r.status, 1) << problem;
      EXPECT_EQ(r.out, "") << problem;
      EXPECT_EQ(r.err, "norra: fatal: Unsupported semantics\n") << problem;
    }
  }
}

}  // namespace
