// Semi-stable and stage acceptance when no stable extension exists, by a
// counterexample loop over range-maximal labellings in one incremental solver:
//   1. find a labelling L on the query's wanted side (IN for credulous, not IN
//      for skeptical); none left -> the wanted side is impossible;
//   2. grow L while some labelling has a strictly larger range; the last one
//      is range-maximal, so it is an extension of the semantics;
//   3. if it, or another labelling of exactly that range, is on the wanted
//      side, that extension answers; otherwise no labelling whose range lies
//      within that maximal range can answer, and a clause blocks them all.
// Growing never leaves the blocked ranges (a superset of a range that is not
// within R is not within R either), so step 2 runs in the same solver. Each
// block removes at least L, so the loop ends.
#include <string>

#include "phases.h"

namespace vash {

namespace {

struct RangeLoop {
  const ExactQuery& x;
  const Region& region;
  const GroundedLabels* fixed;  // grounded IN set added to witnesses, when fixed
  SatSolver& solver;              // lives in the query's EngineMemory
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

  // Grows the last model to a range-maximal one. False when the budget ran out.
  bool grow() {
    while (read_range() < region.size()) {
      const int32_t act = solver.new_var();
      lits.assign(1, neg_lit(act));
      for (int32_t a = 0; a < region.size(); ++a)
        if (!in_range[static_cast<size_t>(a)]) lits.push_back(range_lit(region, a));
      solver.add_clause(lits);
      lits.assign(1, pos_lit(act));
      for (int32_t a = 0; a < region.size(); ++a)
        if (in_range[static_cast<size_t>(a)]) lits.push_back(range_lit(region, a));
      const SatResult r = solver.solve(lits, x.budget);
      solver.add_clause({neg_lit(act)});
      if (r == SatResult::unknown) return false;
      if (r == SatResult::unsat) break;
    }
    return true;
  }
};

}  // namespace

ExactAnswer decide_range_maximal(const ExactQuery& x, bool stage) {
  Region region;
  if (!(stage ? whole_region(x.af, x.meter, region) : undecided_region(x.af, x.grounded, x.meter, region))) return {};
  const std::string name = stage ? "stage" : "semi-stable";
  RangeLoop loop{x, region, stage ? nullptr : &x.grounded, x.memory.fresh(0), {}, {}};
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
    if (!loop.grow()) return {};
    // The last model is range-maximal (grow only leaves it on an unsat call).
    if (loop.solver.model_value(var_of(q)) == x.credulous)
      return answer(verdict_of(x.credulous), name + found_text, model_in_set(region, loop.solver, loop.fixed));
    loop.lits.assign(1, want);
    for (int32_t a = 0; a < region.size(); ++a)
      loop.lits.push_back(loop.in_range[static_cast<size_t>(a)] ? range_lit(region, a) : negate(range_lit(region, a)));
    const SatResult same = loop.solver.solve(loop.lits, x.budget);
    if (same == SatResult::unknown) return {};
    if (same == SatResult::sat)
      return answer(verdict_of(x.credulous), name + found_text, model_in_set(region, loop.solver, loop.fixed));
    loop.lits.clear();
    for (int32_t a = 0; a < region.size(); ++a)
      if (!loop.in_range[static_cast<size_t>(a)]) loop.lits.push_back(range_lit(region, a));
    loop.solver.add_clause(loop.lits);
  }
}

}  // namespace vash
