// Semi-stable and stage acceptance when no stable extension exists, by a
// counterexample loop over range-maximal labellings in one incremental solver:
//   1. find a labelling L on the query's wanted side (IN for credulous, not IN
//      for skeptical); none left -> the wanted side is impossible;
//   2. ask for any labelling whose range strictly contains L's: none -> L is
//      range-maximal, an extension of the semantics on the wanted side, and
//      answers; one on the wanted side -> it becomes L, repeat 2; one off it
//      -> ask for a larger one on the wanted side, which becomes L (repeat 2)
//      if it exists;
//   3. otherwise no wanted labelling exceeds L's range but the last one found
//      does: grow that one to a range-maximal range R' (L's range strictly
//      inside it, so no wanted labelling has range R' or one between), and
//      no labelling whose range lies within R' can answer: a clause blocks
//      them all, and the loop goes back to 1.
// Asking for any larger range first makes the common last step (L is already
// maximal) one call; the wanted side is asked only when a larger labelling
// strays off it. Growing never leaves the blocked ranges (a superset of a
// range that is not within R' is not within R' either), so every step runs in
// the same solver. Each block removes at least L, so the loop ends.
#include <memory>
#include <string>

#include "phases.h"

namespace vash {

namespace {

struct RangeLoop {
  const ExactQuery& x;
  const Region& region;
  const GroundedLabels* fixed;  // grounded IN set added to witnesses, when fixed
  ExactSolver& solver;            // lives in the query's EngineMemory
  std::vector<uint8_t> in_range;  // per local id: in the range of the last model
  std::vector<Lit> lits;          // scratch for clauses and assumptions

  // Reads the range of the last model; returns how many arguments are in it.
  int32_t read_range() {
    int32_t count = 0;
    in_range.assign(static_cast<size_t>(region.size()), 0);
    for (int32_t a = 0; a < region.size(); ++a)
      if (solver.model_value(var_of(range_lit(region, a)))) in_range[static_cast<size_t>(a)] = 1, ++count;
    return count;
  }

  // Asks for a labelling whose range strictly contains that of the last model,
  // on the wanted side when `side` is given. The question's clause is guarded
  // by a fresh activation variable, retired after the call.
  SatResult larger(const Lit* side) {
    const int32_t act = solver.new_var();
    lits.assign(1, neg_lit(act));
    for (int32_t a = 0; a < region.size(); ++a)
      if (!in_range[static_cast<size_t>(a)]) lits.push_back(range_lit(region, a));
    solver.add_clause(lits);
    lits.assign(1, pos_lit(act));
    if (side) lits.push_back(*side);
    for (int32_t a = 0; a < region.size(); ++a)
      if (in_range[static_cast<size_t>(a)]) lits.push_back(range_lit(region, a));
    const SatResult r = solver.solve(lits, x.budget);
    solver.add_clause({neg_lit(act)});
    return r;
  }

  // Grows the last model while a strictly larger range exists; then in_range
  // holds the range of the last model, a range-maximal one. False when the
  // budget ran out.
  bool grow() {
    while (read_range() < region.size()) {
      const SatResult r = larger(nullptr);
      if (r == SatResult::unknown) return false;
      if (r == SatResult::unsat) break;
    }
    return true;
  }
};

}  // namespace

ExactAnswer decide_range_maximal(const ExactQuery& x, bool stage) {
  enter(x, ExactPhase::range);
  Region region;
  if (!(stage ? whole_region(x.af, x.meter, region) : undecided_region(x.af, x.grounded, x.meter, region))) return {};
  const std::string name = stage ? "stage" : "semi-stable";
  RangeLoop loop{x, region, stage ? nullptr : &x.grounded, x.memory.fresh(0, x.backend, x.budget), {}, {}};
  if (!encode_labelling(region, (stage ? kConflictFreeRules : kCompleteRules) | kRange, loop.solver, x.meter)) return {};
  if (!prefer_near(region, region.local[static_cast<size_t>(x.query)], loop.solver, x.meter)) return {};
  const Lit q = in_lit(region.local[static_cast<size_t>(x.query)]);
  const Lit want = x.credulous ? q : negate(q);
  const char* found_text = x.credulous ? " extension {W} contains {Q}" : " extension {W} leaves out {Q}";
  for (;;) {
    const SatResult r = loop.solver.solve({&want, 1}, x.budget);
    if (r == SatResult::unknown) return {};
    if (r == SatResult::unsat)
      return x.credulous ? answer(Verdict::no, "no " + name + " extension contains {Q}")
                         : answer(Verdict::yes, "every " + name + " extension contains {Q}");
    // Grow L on the wanted side. Each step first asks for any larger range
    // (unsat: L is range-maximal and answers), and only when the larger
    // labelling found is off the wanted side for a larger one on it.
    loop.read_range();
    SatResult beyond;
    for (;;) {
      beyond = loop.larger(nullptr);
      if (beyond != SatResult::sat) break;
      if (loop.solver.model_value(var_of(q)) == x.credulous) {
        loop.read_range();
        continue;
      }
      const SatResult side = loop.larger(&want);  // from L's range, still in in_range
      if (side != SatResult::sat) {
        beyond = side == SatResult::unknown ? side : SatResult::sat;
        break;
      }
      loop.read_range();
    }
    if (beyond == SatResult::unknown) return {};
    if (beyond == SatResult::unsat)
      return answer(verdict_of(x.credulous), name + found_text, model_in_set(region, loop.solver, loop.fixed));
    // No wanted labelling exceeds L's range, and the last model (off the
    // wanted side) does: grow it to a range-maximal one and block within it.
    if (!loop.grow()) return {};
    loop.lits.clear();
    for (int32_t a = 0; a < region.size(); ++a)
      if (!loop.in_range[static_cast<size_t>(a)]) loop.lits.push_back(range_lit(region, a));
    loop.solver.add_clause(loop.lits);
  }
}

}  // namespace vash
