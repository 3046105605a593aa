// Brute-force reference for the acceptance tests: every extension of every
// semantics of a framework of at most 12 arguments, found by enumerating all
// 2^N subsets. Sets are bit masks (bit a: argument a, 0-based). Cost per call:
// O(N * 2^N) time and 2^N bytes of scratch; meant for tests only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace semantics_reference {

using Edges = std::vector<std::pair<int32_t, int32_t>>;  // (attacker, attacked), 0-based

enum class Semantics { complete, preferred, stable, semi_stable, stage, ideal, grounded };

// Largest framework the reference accepts.
inline constexpr int32_t kMaxArguments = 12;

// Per-argument attack masks of a framework.
struct Masks {
  int32_t n = 0;                      // number of arguments
  std::vector<uint32_t> attackers_of; // bit c of [a]: c attacks a
  std::vector<uint32_t> targets_of;   // bit b of [a]: a attacks b
};

// The masks of `n` arguments (n <= kMaxArguments) with the given attacks.
Masks masks_of(int32_t n, const Edges& edges);

// Arguments attacked by some member of `set`.
uint32_t attacked_by(const Masks& m, uint32_t set);
// No member of `set` attacks a member.
bool conflict_free(const Masks& m, uint32_t set);
// Conflict-free and every member's attackers are attacked by `set`.
bool admissible(const Masks& m, uint32_t set);
// Admissible and holds every argument it defends.
bool complete(const Masks& m, uint32_t set);
// Conflict-free and attacks every argument outside it.
bool stable(const Masks& m, uint32_t set);

// All extensions of `semantics`, ascending by mask (grounded and ideal: exactly one).
std::vector<uint32_t> extensions(const Masks& m, Semantics semantics);
inline std::vector<uint32_t> extensions(int32_t n, const Edges& edges, Semantics semantics) {
  return extensions(masks_of(n, edges), semantics);
}

// `query` lies in some extension.
bool credulous(const std::vector<uint32_t>& extensions, int32_t query);
// `query` lies in every extension (true when there is none).
bool skeptical(const std::vector<uint32_t>& extensions, int32_t query);

// A framework of at most kMaxArguments arguments, as the tests generate it.
struct Framework {
  int32_t n = 0;  // arguments 0..n-1
  Edges edges;    // attacks, repeats allowed
};

// A decision problem of the command line and the question it asks.
struct ProblemCase {
  const char* code;      // e.g. "DC-CO"
  Semantics semantics;   // the semantics asked
  bool credulous;        // DC (some extension) or DS (every extension)
};

// The twelve decision problems the program answers, DC before DS per semantics.
inline constexpr ProblemCase kProblems[] = {
    {"DC-CO", Semantics::complete, true},     {"DS-CO", Semantics::complete, false},
    {"DC-PR", Semantics::preferred, true},    {"DS-PR", Semantics::preferred, false},
    {"DC-ST", Semantics::stable, true},       {"DS-ST", Semantics::stable, false},
    {"DC-SST", Semantics::semi_stable, true}, {"DS-SST", Semantics::semi_stable, false},
    {"DC-STG", Semantics::stage, true},       {"DS-STG", Semantics::stage, false},
    {"DC-ID", Semantics::ideal, true},        {"DS-ID", Semantics::ideal, false},
};

}  // namespace semantics_reference
