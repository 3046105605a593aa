// The part of a framework an exact question needs, and its labellings as
// clauses. A Region renumbers the arguments it keeps densely; the attacks kept
// are those between kept arguments, repeats removed. Labelling variables per
// local argument a: in(a) = 2a, out(a) = 2a + 1 (undecided: neither), and
// optionally range(a) = 2n + a, true exactly when a is IN or OUT.
//
// Building is work the step budget pays for (BuildMeter): past the first
// kFreeVisits attack visits of a query, every kVisitsPerStep visits of region
// construction and clause building cost one search step, and the clock is
// read every kVisitsPerClock visits, so a budget bounds the engine's time and
// memory before the first decision and building stops within a few ms of the
// deadline at 10^7 attacks. The charge counts visits, never time, so the same
// budget gives the same answer on any machine and under any memory limit that
// is not actually reached.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/af.h"
#include "core/grounded.h"
#include "solver.h"

namespace vash {

// Attack visits every query may spend on building before any is charged: a
// constant (tens of ms and about 20 MB of clauses) within which every
// framework of up to about 200,000 attacks is built whole, as if free.
inline constexpr int64_t kFreeVisits = int64_t{1} << 20;
// Attack visits of building, past the free ones, that cost one step.
inline constexpr int64_t kVisitsPerStep = 512;
// Attack visits between two readings of the clock (well under 1 ms of work).
inline constexpr int64_t kVisitsPerClock = 1 << 14;

// Charges the building work of one query to its budget.
class BuildMeter {
 public:
  explicit BuildMeter(SatBudget& budget) : budget_(budget) {}
  // Records `visits` attack visits. False once the step limit or the deadline
  // stops building; budget.exhausted is then set, so later calls stop too.
  bool charge(int64_t visits);
  // Attack visits the budget can still pay for, the free ones included; -1
  // when it has no step limit.
  int64_t visits_left() const;
  SatBudget& budget() { return budget_; }  // the query's budget, shared by its solver calls
  // True once a charge here (not a solver call) found the budget spent.
  bool stopped() const { return stopped_; }

 private:
  SatBudget& budget_;       // steps are charged here
  int64_t since_step_ = -kFreeVisits;  // visits not yet charged as a step; negative while free
  int64_t since_clock_ = 0;  // visits since the clock was last read
  bool stopped_ = false;     // building itself ran into the step limit or the deadline
};

struct Region {
  std::vector<int32_t> global;  // local id -> argument, ascending
  std::vector<int32_t> local;   // argument -> local id; -1 when not kept (N entries)
  AdjacencyLists attackers;     // per local id: local ids of its kept attackers, no repeats
  // Per local id: 1 when some grounded-undecided attacker is not kept. Such an
  // argument is never IN (it cannot be defended here), so every admissible
  // labelling of an open region is one of the framework: a model found is
  // sound, a proof that none exists is not. Empty or all 0: closed.
  std::vector<uint8_t> open;
  int32_t open_count = 0;  // arguments marked in `open`
  int32_t size() const { return static_cast<int32_t>(global.size()); }
  bool closed() const { return open_count == 0; }
};

// The grounded-undecided ancestors of a query (arguments with a directed path
// to it, the query included when undecided), walked breadth-first over
// attackers a bounded amount at a time. The whole walk is closed under
// undecided attackers, which is all a complete, preferred or ideal question on
// the query depends on once the grounded labelling is fixed; a part of it is
// an open Region whose YES answers still hold.
class AncestorWalk {
 public:
  AncestorWalk(const Af& af, const GroundedLabels& grounded, int32_t query);
  // Walks on until the kept weight (kept arguments plus their attackers) is
  // at least `weight`, or every ancestor is kept. False when the meter stopped it.
  bool extend(int64_t weight, BuildMeter& meter);
  // True when every ancestor is kept (the next region is closed).
  bool finished() const { return head_ == order_.size(); }
  // Kept arguments plus their attackers (decided ones counted): about what
  // each building pass over the region visits.
  int64_t kept_weight() const { return kept_weight_; }
  // Makes `region` the region of the arguments kept so far; `region` may hold
  // an earlier region of this walk (its id map is reused). False when the
  // meter stopped it. Cost: O(kept arguments + their attackers) after the
  // first call's O(N) id map.
  bool fill(Region& region, BuildMeter& meter) const;

 private:
  const Af& af_;                    // the framework walked
  const GroundedLabels& grounded_;  // its grounded labelling (only undecided arguments are kept)
  std::vector<int32_t> order_;   // kept arguments in walk order; the first head_ are expanded
  std::vector<uint8_t> kept_;    // per argument: 1 when in order_
  size_t head_ = 0;              // next argument of order_ to expand
  size_t pos_ = 0;               // attackers of order_[head_] already walked
  int64_t kept_weight_ = 0;      // order_'s size plus the sum of its attacker counts
};

// Every grounded-undecided argument (stable and semi-stable questions).
bool undecided_region(const Af& af, const GroundedLabels& grounded, BuildMeter& meter, Region& out);
// Every argument, nothing fixed (stage questions).
bool whole_region(const Af& af, BuildMeter& meter, Region& out);

// The attacks lists of a region (local ids), derived from its attackers lists.
AdjacencyLists region_attacks(const Region& region);

inline Lit in_lit(int32_t a) { return pos_lit(2 * a); }
inline Lit out_lit(int32_t a) { return pos_lit(2 * a + 1); }
inline Lit range_lit(const Region& r, int32_t a) { return pos_lit(2 * r.size() + a); }

// Clause families of a labelling; a semantics is a union of them.
enum LabellingRule : uint32_t {
  kNotBoth = 1,       // no argument both IN and OUT
  kOutAttacked = 2,   // OUT only when some attacker is IN
  kInDefended = 4,    // IN only when every attacker is OUT
  kOutWhenHit = 8,    // attacked by an IN argument -> OUT
  kInWhenFree = 16,   // every attacker OUT -> IN
  kDecided = 32,      // every argument IN or OUT
  kRange = 64,        // range variables defined as IN or OUT
};
inline constexpr uint32_t kAdmissibleRules = kNotBoth | kOutAttacked | kInDefended;
inline constexpr uint32_t kCompleteRules = kAdmissibleRules | kOutWhenHit | kInWhenFree;
inline constexpr uint32_t kStableRules = kNotBoth | kOutAttacked | kOutWhenHit | kDecided;
// Conflict-free sets, OUT exactly the arguments they attack.
inline constexpr uint32_t kConflictFreeRules = kNotBoth | kOutAttacked | kOutWhenHit;

// Adds the labelling variables of `region` and the clauses of `rules` to a
// fresh `solver`. The region's arguments are grounded-undecided or the whole
// framework, so every kept argument's attackers are kept or fixed OUT. Open
// arguments get a unit "not IN" instead of their defence clauses (open regions
// come with kAdmissibleRules only). False when the meter stopped building.
// Cost: O(region arguments + attacks) clauses.
bool encode_labelling(const Region& region, uint32_t rules, ExactSolver& solver, BuildMeter& meter);

// Orders the first decisions of `solver` by distance from `query` (local id)
// along attacks in reverse: the query's attackers, then their attackers, and
// so on, so the search settles the query's neighbourhood before the rest.
// Conflicts soon take over the order. Cost: O(region arguments + attacks),
// charged; false when the meter stopped it.
bool prefer_near(const Region& region, int32_t query, ExactSolver& solver, BuildMeter& meter);

// The arguments IN in the solver's model, as arguments of the framework,
// together with the grounded IN arguments when `fixed` is given (regions that
// fixed the grounded labelling); ascending. Cost: O(N) with `fixed`.
std::vector<int32_t> model_in_set(const Region& region, const ExactSolver& solver, const GroundedLabels* fixed);
// The grounded IN arguments, ascending.
std::vector<int32_t> grounded_in_set(const GroundedLabels& grounded);

// The solvers of one query. They outlive its answer on purpose: freeing the
// watch lists of 10^7 clauses costs 0.1-0.24 s, which must not sit between
// the answer and its output nor eat a hand-over's time, so decide_exact frees
// them when the next query starts and the last query's go with the process.
class EngineMemory {
 public:
  // An empty native solver in `slot`, replacing (and freeing) the one there
  // before, so two never coexist.
  ExactSolver& fresh(size_t slot);
  // An empty solver of the back end that make_solver() picks for `backend`
  // and `budget` in `slot`, replacing the one there before.
  ExactSolver& fresh(size_t slot, SatBackend backend, const SatBudget& budget);
  // Frees every solver.
  void clear() { solvers_.clear(); }

 private:
  std::vector<std::unique_ptr<ExactSolver>> solvers_;  // by slot; null where none
};

}  // namespace vash
