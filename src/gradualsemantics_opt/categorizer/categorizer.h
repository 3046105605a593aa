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

  // The five semantics over the current order(): scores start at 1.0, sweeps
  // update in place in order() order until q's score moves by at most
  // kScoreTolerance; return q's final score. Scores are reset afterwards.
  double h_categorizer(uint64_t q);
  double self_zero_categorizer(uint64_t q);
  double max_based(uint64_t q);
  double card_based(uint64_t q);
  double euclidean_based(uint64_t q);

  // Restores the scratch arrays after attacker_closure (called by build_features).
  void clear_closure();

 private:
  template <class Update>
  double iterate(uint64_t q, Update update);

  const Graph& graph_;              // the framework, read only
  std::vector<uint64_t> order_;     // attacker closure of the current query, breadth-first
  std::vector<uint8_t> unvisited_;  // 1 per argument not yet appended to order_; all 1 between queries
  std::vector<double> score_;       // current score per argument; all 1.0 between semantics
};
