// The part of a framework an exact question needs, and its labellings as
// clauses. A Region renumbers the arguments it keeps densely; the attacks kept
// are those between kept arguments, repeats removed. Labelling variables per
// local argument a: in(a) = 2a, out(a) = 2a + 1 (undecided: neither), and
// optionally range(a) = 2n + a, true exactly when a is IN or OUT.
#pragma once

#include <cstdint>
#include <vector>

#include "core/af.h"
#include "core/grounded.h"
#include "solver.h"

namespace vash {

struct Region {
  std::vector<int32_t> global;  // local id -> argument, ascending
  std::vector<int32_t> local;   // argument -> local id; -1 when not kept (N entries)
  AdjacencyLists attackers;     // per local id: local ids of its kept attackers, no repeats
  int32_t size() const { return static_cast<int32_t>(global.size()); }
};

// The grounded-undecided arguments with a directed path to `query` (the query
// included when undecided). Closed under undecided attackers, which is all a
// complete, preferred or ideal question on `query` depends on once the
// grounded labelling is fixed. Cost: O(N) for the id map plus the part walked.
Region ancestor_region(const Af& af, const GroundedLabels& grounded, int32_t query);
// Every grounded-undecided argument (stable and semi-stable questions).
Region undecided_region(const Af& af, const GroundedLabels& grounded);
// Every argument, nothing fixed (stage questions).
Region whole_region(const Af& af);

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
// framework, so every kept argument's attackers are kept or fixed OUT.
// Returns false when the deadline of `budget` passed while building (checked
// every few thousand arguments). Cost: O(region arguments + attacks) clauses.
bool encode_labelling(const Region& region, uint32_t rules, ExactSolver& solver, SatBudget& budget);

// Orders the first decisions of `solver` by distance from `query` (local id)
// along attacks in reverse: the query's attackers, then their attackers, and
// so on, so the search settles the query's neighbourhood before the rest.
// Conflicts soon take over the order. Cost: O(region arguments + attacks).
void prefer_near(const Region& region, int32_t query, ExactSolver& solver);

// The arguments IN in the solver's model, as arguments of the framework,
// together with the grounded IN arguments when `fixed` is given (regions that
// fixed the grounded labelling); ascending. Cost: O(N) with `fixed`.
std::vector<int32_t> model_in_set(const Region& region, const ExactSolver& solver, const GroundedLabels* fixed);
// The grounded IN arguments, ascending.
std::vector<int32_t> grounded_in_set(const GroundedLabels& grounded);

}  // namespace vash
