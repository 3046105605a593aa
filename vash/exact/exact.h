// Exact acceptance for every semantics, under a budget. The contract between
// the exact engine and the dispatch: the engine answers YES or NO only when
// that is the answer of the semantics asked, and says "unknown" when the
// budget ran out first; the dispatch then hands the query over.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/af.h"
#include "core/grounded.h"
#include "solver.h"

namespace vash {

enum class ExactSemantics : int8_t { complete, preferred, stable, semi_stable, stage, ideal };

enum class Verdict : int8_t { no = 0, yes = 1, unknown = -1 };

// What one query may spend. Both bounds hold for all searches of the query
// together, and for building: one step is one decision, or 512 attack visits
// of region and clause building past the first 2^20 of the query (encoding.h).
struct ExactBudget {
  int64_t step_limit = -1;  // total search steps; -1 none
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // Weight (arguments plus their attackers) of the first region of a question
  // on the query's ancestors; a region that does not close there grows at
  // least fourfold per round. -1: the whole region at once when the
  // framework's weight is within a fifth of the free building (about 200,000
  // attacks), otherwise 4096, so that on large frameworks a YES near the
  // query costs few decisions. Tests make it small to exercise open regions.
  int64_t first_region = -1;
  SatBackend backend = SatBackend::automatic;  // SAT back end (solver.h); a step limit always gets the native one
};

// The engine's phase a query was in when its budget ran out: none (the
// engine never ran), region (growing the query's region or building its
// clauses), admissible (is the query in some admissible set), attacker (is an
// attacker of it in one), stable (stable existence or acceptance), range (the
// range-maximal counterexample loop), ideal (after the attacker check: sets
// holding the query and the credulous status of their attackers) or
// counterexample (skeptical preferred's loop).
enum class ExactPhase : int8_t { none, region, admissible, attacker, stable, range, ideal, counterexample };

// What the engine had established about stable extensions when it gave up:
// nothing, one found (on the side the question does not ask, else it would
// have answered: one leaving the query out for a credulous question, one
// containing it for a skeptical one), or none exists.
enum class StableFact : int8_t { unknown, found, none };

// What an unknown verdict leaves behind, for the hand-over. Deterministic
// under a step budget: it follows the solver calls, not the clock.
struct ExactProgress {
  ExactPhase phase = ExactPhase::none;     // the phase the budget stopped
  StableFact stable = StableFact::unknown;  // see StableFact
  bool admissible = false;                  // some admissible set was found to contain the query
};

struct ExactAnswer {
  Verdict verdict = Verdict::unknown;
  // Text after "c exact: " for -explain when the verdict is yes or no, with the
  // token {W} where the witness set goes and {Q} where the query's name goes
  // (the dispatch writes both with the file's names), e.g.
  // "stable extension {W} contains {Q}", "no stable extension".
  std::string explain;
  std::vector<int32_t> witness;  // 0-based, ascending; empty when no set is named
  int64_t steps = 0;             // steps spent, whatever the verdict
  ExactProgress progress;        // unknown only: where the budget stopped and what was known then
};

// Decides credulous (`credulous` true: is `query` in some extension?) or
// skeptical (in every extension?) acceptance of `query` under `semantics`.
// `grounded` is the framework's grounded labelling. Never changes `af`.
// Unknown also when the clauses do not fit in memory (std::bad_alloc is
// caught inside), so the caller can hand the query over. The solvers of a
// query are freed when the next query starts, not before the answer returns
// (freeing 10^7 clauses costs 0.1-0.24 s), and the last query's with the
// process; so one query at a time per process.
ExactAnswer decide_exact(const Af& af, const GroundedLabels& grounded, int32_t query,
                         ExactSemantics semantics, bool credulous, const ExactBudget& budget);

// Frees the solvers the last decide_exact kept (0.1-0.24 s at 10^7 clauses).
// A caller answering several queries calls it after writing an answer and
// before the next query's clock starts; otherwise the next decide_exact frees
// them first, inside that query's budget. One process answering one query
// needs neither: exit takes the memory back at no cost to the answer.
void release_engine_memory();

}  // namespace vash
