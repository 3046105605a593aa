// The exact route. The engine is asked the question of the semantics itself,
// never an admissibility stand-in, so a verdict other than unknown is printed
// as it is; the shell has already answered every query whose shortcut is exact.
#include "sound_route.h"

#include "core/grounded.h"

namespace vash {

namespace {

struct Question {
  ExactSemantics semantics;  // what the engine is asked
  bool credulous;            // DC (true) or DS (false)
};

Question question_of(Problem p) {
  switch (p) {
    case DC_CO:
    case DC_PR:  // credulous preferred acceptance is credulous complete acceptance
      return {ExactSemantics::complete, true};
    case DS_CO:
      return {ExactSemantics::complete, false};
    case DS_PR:
      return {ExactSemantics::preferred, false};
    case DC_ST:
      return {ExactSemantics::stable, true};
    case DS_ST:
      return {ExactSemantics::stable, false};
    case DC_SST:
      return {ExactSemantics::semi_stable, true};
    case DS_SST:
      return {ExactSemantics::semi_stable, false};
    case DC_STG:
      return {ExactSemantics::stage, true};
    case DS_STG:
      return {ExactSemantics::stage, false};
    default:  // DC-ID, DS-ID: the ideal extension is unique
      return {ExactSemantics::ideal, true};
  }
}

}  // namespace

ExactBudget sound_budget(const SearchSettings& s, std::chrono::steady_clock::time_point deadline) {
  ExactBudget budget;
  if (s.limit_given) budget.step_limit = s.step_limit < -1 ? 0 : s.step_limit;
  if (s.time_limit_given) budget.deadline = deadline;
  return budget;
}

SoundAnswer undecided_sound(Problem problem) {
  SoundAnswer out;
  out.handover = problem == DC_PR ? DC_CO : problem;
  out.output = is_credulous(problem) ? ChildOutput::direct : ChildOutput::captured;
  return out;
}

SoundAnswer decide_sound(Problem problem, const Af& af, const Labeling& grounded, int32_t query,
                         const ExactBudget& budget) {
  const GroundedLabels labels{grounded.in_bits, grounded.out_bits, grounded.open_attackers};
  const Question q = question_of(problem);
  const ExactAnswer a = decide_exact(af, labels, query, q.semantics, q.credulous, budget);
  SoundAnswer out = undecided_sound(problem);
  out.verdict = a.verdict;
  out.steps = a.steps;
  out.progress = a.progress;
  out.witness = a.witness;
  if (a.verdict != Verdict::unknown) out.explain = fill_explain(af, a.explain.empty() ? "search" : a.explain, a.witness, query);
  return out;
}

std::string fill_explain(const Af& af, const std::string& text, const std::vector<int32_t>& witness,
                         int32_t query) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "{W}") == 0) {
      out += '[';
      for (size_t k = 0; k < witness.size(); ++k) {
        if (k > 0) out += ',';
        af.append_name(out, witness[k]);
      }
      out += ']';
      i += 2;
    } else if (text.compare(i, 3, "{Q}") == 0) {
      af.append_name(out, query);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace vash
