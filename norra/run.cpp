#include "run.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "cli/fatal.h"
#include "cli/format.h"
#include "gr_solver/grounded.h"
#include "gradualsemantics_opt/categorizer/categorizer.h"
#include "nn/handover_model.h"
#include "nn/handover_rules.h"
#include "nn/predict.h"
#include "parser/af_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time truncated to whole units of Unit, in seconds as a float;
// a negative difference counts as zero.
template <class Unit>
float elapsed_seconds(Clock::time_point start, double units_per_second) {
  auto units = std::chrono::duration_cast<Unit>(Clock::now() - start).count();
  if (units < 0) units = 0;
  return static_cast<float>(units) / static_cast<float>(units_per_second);
}

float elapsed_ms(Clock::time_point start) { return elapsed_seconds<std::chrono::milliseconds>(start, 1000.0); }
float elapsed_us(Clock::time_point start) { return elapsed_seconds<std::chrono::microseconds>(start, 1000000.0); }

int finish(const std::string& line) {
  // Standard output is line-buffered; the whole line goes out in one write.
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) {
    std::perror("norra: writing the answer");
    return 1;
  }
  return 0;
}

}  // namespace

bool answer_or_featurize(const Invocation& invocation, std::string& line, FeatureVector& features,
                         HandoverPending& pending) {
  const RunConfig& config = invocation.config;

  Clock::time_point file_start = Clock::now();
  vash::Af af;
  if (std::string err = read_framework(invocation.input_af, invocation.input_format, af); !err.empty())
    fatal_stop(err);
  if (config.verbose) append_seconds(line, elapsed_ms(file_start));

  Clock::time_point grounded_start = Clock::now();
  int32_t q = 0;
  if (std::string err = find_argument(af, config.argument, invocation.input_af, q); !err.empty()) fatal_stop(err);
  if (self_attack_shortcut(af, config.task_kind, config.semantics, q)) {
    if (config.verbose) line += "None;None;";
    line += "NO\n";
    return true;
  }
  const GroundedVerdict verdict = grounded_rule(vash::grounded_labelling(af), q);
  if (verdict != GroundedVerdict::Undecided) {
    if (config.verbose) {
      append_seconds(line, elapsed_ms(grounded_start));
      line += "None;";
    }
    line += verdict == GroundedVerdict::Accepted ? "YES\n" : "NO\n";
    return true;
  }
  if (config.verbose) append_seconds(line, elapsed_ms(grounded_start));
  // A hand-over whose rule answers a constant needs no features: the rule
  // reads only the problem, the facts and the framework's size. A network or
  // model answer goes on as a plain call does.
  if (invocation.handover) {
    const HandoverRule& rule =
        handover_rule(config.task_kind, config.semantics, *invocation.handover, af.num_arguments);
    if (rule.answer == RuleAnswer::yes || rule.answer == RuleAnswer::no) {
      if (config.verbose) line += "None;";
      line += rule.answer == RuleAnswer::yes ? "YES\n" : "NO\n";
      return true;
    }
    pending.rule = &rule;
    pending.arguments = af.num_arguments;
  }

  Clock::time_point heuristic_start = Clock::now();
  features = FeatureBuilder(af).build_features(q);
  if (config.verbose) append_seconds(line, elapsed_us(heuristic_start));
  return false;  // the framework is released here, before the classifier runs
}

int run(Invocation invocation) {
  std::string line;
  FeatureVector features{};
  HandoverPending pending;
  if (!answer_or_featurize(invocation, line, features, pending)) {
    // The framework and the feature scratch were just released; hand back what
    // the allocator kept of them here, between the timed steps, rather than
    // inside the classifier's OUTPUT time.
    malloc_trim(0);
    const bool verbose = invocation.config.verbose;
    const Clock::time_point output_start = Clock::now();
    const Prediction prediction = predict_acceptance(std::move(invocation.config), features);
    if (prediction.fault) return report_fatal(*prediction.fault);
    const bool yes = pending.rule ? handover_final_answer(*pending.rule, features, *invocation.handover,
                                                          pending.arguments, prediction.accepted())
                                  : prediction.accepted();
    if (verbose) append_seconds(line, elapsed_us(output_start));
    line += yes ? "YES\n" : "NO\n";
  }
  return finish(line);
}
