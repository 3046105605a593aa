// Entry of the exact engine: the answers the grounded labelling settles, and
// the phase that decides the rest.
#include "exact.h"

#include <new>

#include "phases.h"

namespace vash {

namespace {

// Complete-based semantics (complete, preferred, semi-stable, ideal): every
// extension contains the grounded extension and excludes what it attacks.
bool grounded_settles(const ExactQuery& x, ExactAnswer& out) {
  if (x.grounded.in.test(x.query)) {
    out = answer(Verdict::yes, "grounded extension {W} contains {Q}", grounded_in_set(x.grounded));
    return true;
  }
  if (x.grounded.out.test(x.query)) {
    out = answer(Verdict::no, "grounded extension {W} attacks {Q}", grounded_in_set(x.grounded));
    return true;
  }
  return false;
}

// Stable and semi-stable extensions are admissible, so a credulous query in
// no admissible set is NO; the query's ancestors usually prove that far more
// cheaply than the whole undecided part. True when `out` holds the answer
// (NO, or unknown when the budget ran out).
bool admissible_refutes(const ExactQuery& x, ExactAnswer& out) {
  if (!x.credulous || x.grounded.in.test(x.query) || x.grounded.out.test(x.query)) return false;
  out = decide_credulous_admissible(x);
  return out.verdict != Verdict::yes;
}

ExactAnswer dispatch(const ExactQuery& x, ExactSemantics semantics) {
  ExactAnswer out;
  bool none_exists = false;
  switch (semantics) {
    case ExactSemantics::complete:
      if (grounded_settles(x, out)) return out;
      if (x.credulous) return decide_credulous_admissible(x);
      // The grounded extension is the least complete extension.
      return answer(Verdict::no, "grounded extension {W} leaves out {Q}", grounded_in_set(x.grounded));
    case ExactSemantics::preferred:
      if (grounded_settles(x, out)) return out;
      return x.credulous ? decide_credulous_admissible(x) : decide_skeptical_preferred(x);
    case ExactSemantics::ideal:
      if (grounded_settles(x, out)) return out;
      return decide_ideal(x);
    case ExactSemantics::stable:
      if (admissible_refutes(x, out)) return out;
      return decide_stable(x, false, none_exists);
    case ExactSemantics::semi_stable:
      if (grounded_settles(x, out)) return out;
      if (admissible_refutes(x, out)) return out;
      out = decide_stable(x, true, none_exists);
      return none_exists ? decide_range_maximal(x, false) : out;
    case ExactSemantics::stage:
      out = decide_stable(x, true, none_exists);
      return none_exists ? decide_range_maximal(x, true) : out;
  }
  return out;
}

}  // namespace

ExactAnswer decide_exact(const Af& af, const GroundedLabels& grounded, int32_t query, ExactSemantics semantics,
                         bool credulous, const ExactBudget& budget) {
  if (query < 0 || query >= af.num_arguments) return {};
  SatBudget spend;
  spend.step_limit = budget.step_limit;
  spend.deadline = budget.deadline;
  const ExactQuery x{af, grounded, query, credulous, spend, budget.backend};
  ExactAnswer out;
  try {
    out = dispatch(x, semantics);
  } catch (const std::bad_alloc&) {
    // Clauses for a framework too large for this machine: memory is one more
    // budget, and what the engine held is freed by now; the caller hands over.
    out = ExactAnswer{};
  }
  if (out.verdict == Verdict::unknown) out = ExactAnswer{};
  out.steps = spend.steps;
  return out;
}

}  // namespace vash
