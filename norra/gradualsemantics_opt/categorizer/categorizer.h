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
// The sweeps are staged by breadth-first level (see plan_stages), which on
// that framework halves the updates; plain sweeps remain as the fallback.
// One builder per thread, reused for any number of queries of its framework
// (norra-features, the batch form); the framework is only read.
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

  // Staged sweeps (the default) or plain sweeps for the following queries.
  // Both give the same bits; tests compare them.
  void set_staged(bool on) { staged_enabled_ = on; }
  // Whether the last query ran the staged sweeps (false: the plain ones).
  bool staged() const { return staged_; }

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

  // Staged sweeps. Every update is a function of fixed versions of its
  // attackers' scores (this sweep's for attackers earlier in the sweep, the
  // previous sweep's for later ones), so any order that makes those versions
  // first gives the same bits. An attack goes at most one breadth-first level
  // up, so a member of level l can first matter for q's score l sweeps later.
  // Step tau brings level l to its sweep tau - l, deepest level first, and
  // q's test comes last (its repeat counts as level 1): when q's score stops,
  // each member has made only the sweeps q can still see (on 10^6 random
  // arguments about half of them). A member read from two or more levels
  // deeper is read that many sweeps behind its latest score, so it keeps as
  // many previous scores, shifted down on each update; every read then has a
  // fixed address, written into the compact copy once per query.
  // plan_stages returns false, leaving the plain sweeps, when a member would
  // keep more than 255 scores or all of them more than the closure has
  // attacks and members (at most 8 bytes more per attack and member; on deep
  // closures, chains and long cycles, the staged sweeps still took less than
  // half the time of the plain ones there).
  bool plan_stages();
  template <class Update>
  double iterate_staged(Update update);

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

  bool staged_enabled_ = true;         // build_features plans staged sweeps
  bool staged_ = false;                // the current closure runs staged sweeps
  uint32_t values_ = 0;                // entries of score_ in staged sweeps: members, q's repeat, histories
  std::vector<uint32_t> level_start_;  // level l: compact numbers level_start_[l]..level_start_[l + 1] - 1
  std::vector<size_t> level_read_;     // level l's first entry in adjacency_
  std::vector<uint16_t> level_;        // breadth-first level per compact number
  std::vector<uint8_t> keep_;          // scores kept per node (members, then q's repeat) while planning
  std::vector<uint32_t> history_;      // node v keeps its previous scores in score_[history_[v]..history_[v + 1])
  std::vector<uint32_t> repeat_reads_;  // q's attackers as its repeat reads them, then padding
};
