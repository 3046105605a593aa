// Extensions of every semantics over the engine's encodings. Every semantics
// here but stage contains the grounded extension and excludes what it
// attacks, so those searches run over the grounded-undecided part with the
// grounded IN set added to the result; stage runs over the whole framework.
// Growth loops keep one incremental solver: each round asks for a model that
// keeps what the last one had and adds something (one activation variable per
// round, retired by a unit clause afterwards), so a round's learnt clauses
// serve the next. Each round grows the set or the range by one at least, so
// a loop makes at most N + 1 calls.
#include "extensions.h"

#include <algorithm>
#include <new>

#include "encoding.h"
#include "phases.h"
#include "sat.h"

namespace vash {

namespace {

SatBudget sat_budget(const ExactBudget& budget) {
  SatBudget spend;
  spend.step_limit = budget.step_limit;
  spend.deadline = budget.deadline;
  return spend;
}

// The budget left after `used` steps of `budget`.
ExactBudget rest_of(const ExactBudget& budget, int64_t used) {
  ExactBudget rest = budget;
  if (rest.step_limit >= 0) rest.step_limit = std::max<int64_t>(0, rest.step_limit - used);
  return rest;
}

// Grows the solver's last model while a model of the same clauses keeps all
// it had and adds one more true literal of `grow[a]` (a local id), under
// `fixed` assumptions. `have` (per local id) holds the last model's values of
// grow and is kept up to date. False when the budget ran out.
bool grow_model(ExactSolver& solver, const std::vector<Lit>& grow, const std::vector<Lit>& fixed,
                std::vector<uint8_t>& have, SatBudget& budget) {
  std::vector<Lit> lits;
  for (;;) {
    for (size_t a = 0; a < grow.size(); ++a) have[a] = solver.model_value(var_of(grow[a])) ? 1 : 0;
    const int32_t act = solver.new_var();
    lits.assign(1, neg_lit(act));
    for (size_t a = 0; a < grow.size(); ++a)
      if (!have[a]) lits.push_back(grow[a]);
    if (lits.size() == 1) return true;  // nothing left to add
    solver.add_clause(lits);
    lits = fixed;
    lits.push_back(pos_lit(act));
    for (size_t a = 0; a < grow.size(); ++a)
      if (have[a]) lits.push_back(grow[a]);
    const SatResult r = solver.solve(lits, budget);
    solver.add_clause({neg_lit(act)});
    if (r == SatResult::unknown) return false;
    if (r == SatResult::unsat) return true;  // `have` holds the maximal model's values
  }
}

// The set `have` marks over `region` (local ids), as framework arguments,
// with the grounded IN arguments when `fixed` is given; ascending.
std::vector<int32_t> marked_set(const Region& region, const std::vector<uint8_t>& have,
                                const GroundedLabels* fixed) {
  std::vector<int32_t> set;
  if (fixed) set = grounded_in_set(*fixed);
  for (int32_t a = 0; a < region.size(); ++a)
    if (have[static_cast<size_t>(a)]) set.push_back(region.global[static_cast<size_t>(a)]);
  std::sort(set.begin(), set.end());
  return set;
}

// The grounded-undecided part of `af` as `region`, its labellings under
// `rules` encoded into the fresh `solver`, both paid for by `meter`. False
// when the meter stopped building.
bool build_undecided(const Af& af, const GroundedLabels& g, uint32_t rules, BuildMeter& meter, Region& region,
                     ExactSolver& solver) {
  return undecided_region(af, g, meter, region) && encode_labelling(region, rules, solver, meter);
}

// A preferred extension containing `base` (an admissible set, framework ids):
// admissible labellings of the undecided part, grown by IN arguments.
ExtensionResult preferred_superset(const Af& af, const GroundedLabels& g, const std::vector<int32_t>& base,
                                   SatBudget& budget) {
  ExtensionResult out;
  BuildMeter meter(budget);
  Region region;
  NativeSolver solver;
  if (!build_undecided(af, g, kAdmissibleRules, meter, region, solver)) return out;
  std::vector<Lit> fixed;
  for (int32_t a : base)
    if (region.local[static_cast<size_t>(a)] >= 0) fixed.push_back(in_lit(region.local[static_cast<size_t>(a)]));
  const SatResult r = solver.solve(fixed, budget);
  if (r != SatResult::sat) return out;  // unsat would mean `base` is not admissible: no answer rather than a wrong one
  std::vector<Lit> grow(static_cast<size_t>(region.size()));
  for (int32_t a = 0; a < region.size(); ++a) grow[static_cast<size_t>(a)] = in_lit(a);
  std::vector<uint8_t> have(grow.size(), 0);
  if (!grow_model(solver, grow, {}, have, budget)) return out;
  out.status = ExtensionStatus::found;
  out.set = marked_set(region, have, &g);
  return out;
}

// A range-maximal labelling of `rules` over `region`: complete labellings of
// the undecided part (semi-stable) or conflict-free sets of the whole
// framework (stage). The IN set of the maximal model is the extension.
ExtensionResult range_maximal(const Region& region, uint32_t rules, const GroundedLabels* fixed,
                              SatBudget& budget) {
  NativeSolver solver;
  ExtensionResult out;
  BuildMeter meter(budget);
  if (!encode_labelling(region, rules | kRange, solver, meter)) return out;
  if (solver.solve({}, budget) != SatResult::sat) return out;  // both always have a labelling
  std::vector<Lit> grow(static_cast<size_t>(region.size()));
  for (int32_t a = 0; a < region.size(); ++a) grow[static_cast<size_t>(a)] = range_lit(region, a);
  std::vector<uint8_t> have(grow.size(), 0);
  if (!grow_model(solver, grow, {}, have, budget)) return out;
  // The last model of grow_model may be from before the final unsat call;
  // the range is maximal, so read the IN set of a model of exactly that range.
  std::vector<Lit> exact;
  for (int32_t a = 0; a < region.size(); ++a)
    exact.push_back(have[static_cast<size_t>(a)] ? range_lit(region, a) : negate(range_lit(region, a)));
  if (solver.solve(exact, budget) != SatResult::sat) return out;
  out.status = ExtensionStatus::found;
  out.set = model_in_set(region, solver, fixed);
  return out;
}

ExtensionResult stable_extension(const Af& af, const GroundedLabels& g, SatBudget& budget) {
  ExtensionResult out;
  BuildMeter meter(budget);
  Region region;
  NativeSolver solver;
  if (!build_undecided(af, g, kStableRules, meter, region, solver)) return out;
  const SatResult r = solver.solve({}, budget);
  if (r == SatResult::unknown) return out;
  out.status = r == SatResult::sat ? ExtensionStatus::found : ExtensionStatus::none;
  if (r == SatResult::sat) out.set = model_in_set(region, solver, &g);
  return out;
}

// The ideal extension: the largest admissible subset of the credulously
// accepted arguments that no credulously accepted argument attacks. The
// accepted ones come from one solver asked, call after call, for an
// admissible set holding an argument not yet seen accepted.
ExtensionResult ideal_extension(const Af& af, const GroundedLabels& g, SatBudget& budget) {
  ExtensionResult out;
  BuildMeter meter(budget);
  Region region;
  NativeSolver solver;
  if (!build_undecided(af, g, kAdmissibleRules, meter, region, solver)) return out;
  const int32_t n = region.size();
  std::vector<uint8_t> accepted(static_cast<size_t>(n), 0);
  if (mark_credulously_accepted(n, solver, budget, accepted) == SatResult::unknown) return out;
  std::vector<uint8_t> keep;
  ideal_members(region, accepted, keep);
  out.status = ExtensionStatus::found;
  out.set = marked_set(region, keep, &g);
  return out;
}

ExtensionResult find_with(const Af& af, const GroundedLabels& g, ExactSemantics semantics, SatBudget& budget) {
  switch (semantics) {
    case ExactSemantics::complete:
      return {ExtensionStatus::found, grounded_in_set(g), 0};
    case ExactSemantics::preferred:
      return preferred_superset(af, g, {}, budget);
    case ExactSemantics::stable:
      return stable_extension(af, g, budget);
    case ExactSemantics::semi_stable:
    case ExactSemantics::stage: {
      const bool stage = semantics == ExactSemantics::stage;
      Region region;
      BuildMeter meter(budget);
      if (!(stage ? whole_region(af, meter, region) : undecided_region(af, g, meter, region))) return {};
      return range_maximal(region, stage ? kConflictFreeRules : kCompleteRules, stage ? nullptr : &g, budget);
    }
    case ExactSemantics::ideal:
      return ideal_extension(af, g, budget);
  }
  return {};
}

}  // namespace

ExtensionResult find_extension(const Af& af, const GroundedLabels& grounded, ExactSemantics semantics,
                               const ExactBudget& budget) {
  SatBudget spend = sat_budget(budget);
  ExtensionResult out;
  try {
    out = find_with(af, grounded, semantics, spend);
  } catch (const std::bad_alloc&) {
    out = ExtensionResult{};  // memory is one more budget
  }
  if (out.status == ExtensionStatus::unknown) out.set.clear();
  out.steps = spend.steps;
  return out;
}

std::vector<int32_t> complete_closure(const Af& af, const std::vector<int32_t>& admissible) {
  const int32_t n = af.num_arguments;
  std::vector<uint8_t> label(static_cast<size_t>(n), 0);  // 1 IN, 2 OUT
  std::vector<int32_t> open(af.num_attackers);            // attackers not yet OUT
  std::vector<int32_t> queue;
  auto make_in = [&](int32_t a) {
    if (label[static_cast<size_t>(a)] != 0) return;
    label[static_cast<size_t>(a)] = 1;
    queue.push_back(a);
  };
  for (int32_t a : admissible) make_in(a);
  for (int32_t a = 0; a < n; ++a)
    if (open[static_cast<size_t>(a)] == 0) make_in(a);
  // Each IN argument makes its targets OUT; an argument whose attackers are
  // all OUT is defended and joins. Admissible seeds keep this conflict-free.
  for (size_t head = 0; head < queue.size(); ++head)
    for (int32_t t : af.attacks[queue[head]]) {
      if (label[static_cast<size_t>(t)] != 0) continue;
      label[static_cast<size_t>(t)] = 2;
      for (int32_t u : af.attacks[t])
        if (--open[static_cast<size_t>(u)] == 0) make_in(u);
    }
  std::vector<int32_t> set;
  for (int32_t a = 0; a < n; ++a)
    if (label[static_cast<size_t>(a)] == 1) set.push_back(a);
  return set;
}

namespace {

CertifiedAnswer certified(Verdict verdict, int64_t steps, std::vector<int32_t> witness = {}, bool has = false) {
  CertifiedAnswer c;
  c.verdict = verdict;
  c.steps = steps;
  c.has_witness = has;
  c.witness = std::move(witness);
  return c;
}

// `verdict` with, as its witness, some extension of `semantics` (every one
// proves the answer: the query is in all or in none of them).
CertifiedAnswer with_any_extension(const Af& af, const GroundedLabels& g, ExactSemantics semantics,
                                   const ExactBudget& budget, Verdict verdict) {
  ExtensionResult e = find_extension(af, g, semantics, budget);
  if (e.status != ExtensionStatus::found) return certified(Verdict::unknown, e.steps);
  return certified(verdict, e.steps, std::move(e.set), true);
}

// The engine's answer, its witness turned into an extension of `semantics`
// where the answer needs one.
CertifiedAnswer from_engine(const Af& af, const GroundedLabels& g, int32_t query, ExactSemantics semantics,
                            bool credulous, const ExactBudget& budget) {
  // Credulous preferred is credulous complete: the engine's admissible set
  // then grows to a preferred extension.
  const ExactSemantics asked = semantics == ExactSemantics::preferred && credulous ? ExactSemantics::complete : semantics;
  const ExactAnswer a = decide_exact(af, g, query, asked, credulous, budget);
  if (a.verdict == Verdict::unknown) return certified(Verdict::unknown, a.steps);
  const bool needs = (a.verdict == Verdict::yes) == credulous;
  if (!needs) return certified(a.verdict, a.steps);
  switch (semantics) {
    case ExactSemantics::complete:
      return certified(a.verdict, a.steps, complete_closure(af, a.witness), true);
    case ExactSemantics::preferred: {
      SatBudget spend = sat_budget(rest_of(budget, a.steps));
      ExtensionResult e;
      try {
        e = preferred_superset(af, g, a.witness, spend);
      } catch (const std::bad_alloc&) {
        e = ExtensionResult{};
      }
      if (e.status != ExtensionStatus::found) return certified(Verdict::unknown, a.steps + spend.steps);
      return certified(a.verdict, a.steps + spend.steps, std::move(e.set), true);
    }
    default:  // stable, semi-stable and stage answers name an extension of their own
      return certified(a.verdict, a.steps, a.witness, true);
  }
}

}  // namespace

CertifiedAnswer decide_certified(const Af& af, const GroundedLabels& g, int32_t query, ExactSemantics semantics,
                                 bool credulous, const ExactBudget& budget) {
  if (query < 0 || query >= af.num_arguments) return {};
  const bool in = g.in.test(query), out = g.out.test(query);
  switch (semantics) {
    case ExactSemantics::ideal: {
      ExtensionResult e = find_extension(af, g, semantics, budget);
      if (e.status != ExtensionStatus::found) return certified(Verdict::unknown, e.steps);
      const bool member = std::binary_search(e.set.begin(), e.set.end(), query);
      // The ideal extension is unique: it proves a YES and a NO alike.
      const Verdict v = member ? Verdict::yes : Verdict::no;
      if (member != credulous) return certified(v, e.steps);
      return certified(v, e.steps, std::move(e.set), true);
    }
    case ExactSemantics::complete:
    case ExactSemantics::preferred:
    case ExactSemantics::semi_stable:
      // These contain the grounded extension and exclude what it attacks.
      if (in && !credulous) return certified(Verdict::yes, 0);
      if (out && credulous) return certified(Verdict::no, 0);
      if (in || out) {
        if (semantics == ExactSemantics::complete)
          return certified(in ? Verdict::yes : Verdict::no, 0, grounded_in_set(g), true);
        return with_any_extension(af, g, semantics, budget, in ? Verdict::yes : Verdict::no);
      }
      if (semantics == ExactSemantics::complete && !credulous)
        return certified(Verdict::no, 0, grounded_in_set(g), true);  // the grounded extension leaves it out
      break;
    default:
      break;
  }
  return from_engine(af, g, query, semantics, credulous, budget);
}

}  // namespace vash
