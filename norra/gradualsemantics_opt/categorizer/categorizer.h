// Gradual-semantics scores of one query and its feature vector. Each of the
// five semantics is a fixed-point iteration over the query's attacker closure
// only: every attacker of a closure member is itself in the closure, so the
// sweep never reads a score outside it, and the rest of the graph costs nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "gradualsemantics_opt/categorizer/feature_vector.h"
#include "gradualsemantics_opt/categorizer/huge_page_allocator.h"
#include "core/af.h"

// Convergence threshold on the query's score between two sweeps (inclusive).
inline constexpr double kScoreTolerance = 0.0001;

// Computes feature vectors for queries of one framework. The scratch arrays
// are sized once for N and restored after every query by walking the closure
// (undo by trail), so a query costs O(closure edges x sweeps), never O(N).
// The closure is gathered straight into a compact adjacency array numbered by
// first position in the closure order: the sweeps then read contiguous
// memory and write scores in address order, and compute exactly the values of
// a sweep over the framework itself (same order of updates and of additions).
// Each semantics keeps its own array of 8 bytes per member: on a closure of a
// million arguments that stays in the last-level cache, where one record of
// scores for several semantics would not. Measured on 10^6 arguments and 10^7
// attacks: a sweep of two semantics over one array of pairs costs 2.7 single
// sweeps (of all five at once, about five), so the semantics sweep one by one.
// One builder per thread; the framework is only read.
class FeatureBuilder {
 public:
  explicit FeatureBuilder(const vash::Af& af);

  // The nine features of q (below N), in network input order.
  FeatureVector build_features(int32_t q);

  // Fills order() with q followed by every argument from which q can be
  // reached along attacks, breadth-first against the attack direction. q is
  // not marked visited first, so it appears a second time when it lies on a
  // cycle. Also builds the compact copy of the closure the sweeps read.
  void attacker_closure(int32_t q);
  const std::vector<int32_t>& order() const { return order_; }

  // Restores the scratch arrays after attacker_closure (called by build_features).
  void clear_closure();

 private:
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

  static constexpr uint32_t kUnseen = UINT32_MAX;  // local_id_ of an argument outside the closure
  template <class T>
  using HugeVector = std::vector<T, HugePageAllocator<T>>;

  const vash::Af& af_;                // the framework, read only
  std::vector<int32_t> order_;        // attacker closure of the current query, breadth-first
  HugeVector<uint32_t> local_id_;     // compact number of each closure member; kUnseen between queries
  uint32_t members_ = 0;              // distinct closure members (compact numbers 0..members_-1, q is 0)
  uint32_t repeat_at_ = kUnseen;      // q's second update comes just before member repeat_at_; kUnseen if none
  bool self_attack_ = false;          // some closure member attacks itself
  std::vector<uint32_t> degree_;      // number of attackers of compact k (the next degree_[k] entries of adjacency_)
  HugeVector<uint32_t> adjacency_;    // attackers in compact numbers, in attackers-list order, then padding
  HugeVector<double> score_;          // current score per compact number; refilled with 1.0 per semantics
};
