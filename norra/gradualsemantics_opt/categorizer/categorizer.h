// Gradual-semantics scores of one query and its feature vector. Each of the
// five semantics is a fixed-point iteration over the query's attacker closure
// only: every attacker of a closure member is itself in the closure, so the
// sweep never reads a score outside it, and the rest of the graph costs nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "gradualsemantics_opt/categorizer/feature_vector.h"
#include "graph/graph.h"

// Convergence threshold on the query's score between two sweeps (inclusive).
inline constexpr double kScoreTolerance = 0.0001;

// Computes feature vectors for queries of one graph. The scratch arrays are
// sized once for n and restored after every query by walking the closure
// (undo by trail), so a query costs O(closure edges x sweeps), never O(n).
// The closure is first copied into a compact adjacency array numbered by
// first position in the closure order: the sweeps then read contiguous
// memory, with attackers numbered close to the argument they attack, and
// compute exactly the same values (same order of updates and of additions).
// One builder per thread; the graph is only read.
class FeatureBuilder {
 public:
  explicit FeatureBuilder(const Graph& graph);

  // The nine features of q (below n), in network input order.
  FeatureVector build_features(uint64_t q);

  // Fills order() with q followed by every argument from which q can be
  // reached along attacks, breadth-first against the attack direction. q is
  // not marked visited first, so it appears a second time when it lies on a cycle.
  void attacker_closure(uint64_t q);
  const std::vector<uint64_t>& order() const { return order_; }

  // Restores the scratch arrays after attacker_closure (called by build_features).
  void clear_closure();

 private:
  // Builds the compact copy of the current closure (sweep_, offsets_, adjacency_, score_).
  void compact_closure(uint64_t q);
  // The five semantics over the compact closure: scores start at 1.0, sweeps
  // update in place in closure order until q's score moves by at most
  // kScoreTolerance; each returns q's final score.
  double h_categorizer();
  double self_zero_categorizer();
  double max_based();
  double card_based();
  double euclidean_based();
  template <class Update>
  double iterate(Update update);

  const Graph& graph_;                // the framework, read only
  std::vector<uint64_t> order_;       // attacker closure of the current query, breadth-first
  std::vector<uint8_t> unvisited_;    // 1 per argument not yet appended to order_; all 1 between queries
  std::vector<uint32_t> local_id_;    // compact number of each closure member; stale outside the closure
  std::vector<uint32_t> sweep_;       // order_ in compact numbers (q is 0 and may occur twice)
  std::vector<uint64_t> offsets_;     // attackers of compact k are adjacency_[offsets_[k], offsets_[k+1])
  std::vector<uint32_t> adjacency_;   // attackers in compact numbers, in attackers-list order
  std::vector<double> score_;         // current score per compact number; refilled with 1.0 per semantics
};
