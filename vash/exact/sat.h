// A small CDCL SAT solver for the exact engine: two watched literals (binary
// clauses live in the watch lists only), first-UIP learning with clause
// minimisation, an activity heap, phase saving, restarts when the glue of
// recent learnt clauses rises above its long-run mean, learnt-clause
// reduction by glue, and incremental use: clauses may be added between calls
// and each call may take assumptions; clauses satisfied at the root (retired
// activation and probe literals among them) are removed at the root. All
// solver calls of one query share one SatBudget, so step and time bounds hold
// for the query as a whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace vash {

// A literal: 2 * variable + 1 when negated. Variables are dense from 0.
using Lit = int32_t;
inline constexpr Lit pos_lit(int32_t var) { return 2 * var; }
inline constexpr Lit neg_lit(int32_t var) { return 2 * var + 1; }
inline constexpr Lit negate(Lit l) { return l ^ 1; }
inline constexpr int32_t var_of(Lit l) { return l >> 1; }

enum class SatResult : int8_t { unsat = 0, sat = 1, unknown = -1 };

// What all solver calls of one query may spend, and what they spent.
struct SatBudget {
  int64_t steps = 0;        // decisions made so far, over every call
  int64_t step_limit = -1;  // decisions allowed in total; -1 none
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  bool exhausted = false;   // set once a bound stopped a call; later calls stop at once

  // True when the deadline has passed (reads the clock; the solver reads it
  // once per call and then every few thousand units of propagation work, so
  // a call overshoots the deadline by well under a millisecond of search).
  bool past_deadline() const {
    return deadline != std::chrono::steady_clock::time_point::max() && std::chrono::steady_clock::now() >= deadline;
  }
};

// What one solver did over its life; for tests and benchmarks.
struct SatStats {
  uint64_t conflicts = 0;        // conflicts analysed
  uint64_t reductions = 0;       // learnt-clause reductions
  uint64_t compactions = 0;      // arena compactions
  uint64_t simplifications = 0;  // root simplifications that removed something
  uint64_t removed = 0;          // clauses removed as satisfied at the root
  uint64_t work = 0;             // propagation and analysis work, in clause visits
};

class SatSolver {
 public:
  // Adds a fresh variable and returns its index.
  int32_t new_var();
  int32_t num_vars() const { return static_cast<int32_t>(assigns_.size()); }
  // Adds a clause (any literal order, repeats allowed). Returns false once the
  // clause set is unsatisfiable at the root. Undoes any assignment above the root.
  bool add_clause(std::span<const Lit> lits);
  bool add_clause(std::initializer_list<Lit> lits) { return add_clause(std::span<const Lit>(lits.begin(), lits.size())); }
  // Searches for a model of the clauses that makes every assumption true.
  // unknown: a bound of `budget` stopped the search (budget.exhausted is set).
  // One step is one decision (assumptions are none); what propagation alone
  // decides costs no step, so a call with no step left still answers it. The
  // deadline is read on entry and then on the work counter (SatStats::work),
  // which never changes the step count.
  SatResult solve(std::span<const Lit> assumptions, SatBudget& budget);
  // Value of `var` in the last model (valid after solve returned sat).
  bool model_value(int32_t var) const { return model_[static_cast<size_t>(var)] != 0; }
  // Raises `var` in the decision order (initial ordering hints).
  void bump(int32_t var, double amount);
  // Retires an activation or probe literal `l` (one a call assumed true to
  // switch clauses holding negate(l) on): `l` is false from then on, so those
  // clauses are satisfied at the root and go at a later root simplification
  // instead of staying for the solver's life.
  void release(Lit l) { add_clause({negate(l)}); }
  // Counters over the solver's life.
  const SatStats& stats() const { return stats_; }
  // Checks the watch, trail, heap and arena invariants; on a fault returns
  // false and says which in `why`. Cost: a pass over every clause and watch.
  // The assertion build (VASH_ASSERTS) runs it around every call and after
  // every reduction and simplification.
  bool check_invariants(std::string& why) const;

 private:
  // A watch list entry: for a binary clause, `other` is its other literal and
  // `cref` is kBinary; otherwise `cref` is the clause's arena offset and
  // `other` a literal of it whose truth lets propagation skip the clause.
  struct Watcher {
    uint32_t cref;
    Lit other;
  };
  static constexpr uint32_t kBinary = UINT32_MAX;
  static constexpr uint32_t kNoReason = UINT32_MAX - 1;  // decision, or a unit at the root
  static constexpr int8_t kTrue = 0, kFalse = 1, kUndef = 2;
  static constexpr uint32_t kDeleted = UINT32_MAX;  // glue word of a deleted clause

  // Arena layout of one clause: [size | learnt bit 31][glue][lits...].
  uint32_t clause_size(uint32_t cref) const { return arena_[cref] & 0x7fffffffu; }
  bool clause_learnt(uint32_t cref) const { return (arena_[cref] >> 31) != 0; }
  Lit* clause_lits(uint32_t cref) { return reinterpret_cast<Lit*>(&arena_[cref + 2]); }

  int8_t value(Lit l) const {
    const int8_t v = assigns_[static_cast<size_t>(var_of(l))];
    return v == kUndef ? kUndef : static_cast<int8_t>(v ^ (l & 1));
  }
  int32_t decision_level() const { return static_cast<int32_t>(trail_lim_.size()); }
  const Lit* clause_lits(uint32_t cref) const { return reinterpret_cast<const Lit*>(&arena_[cref + 2]); }
  void enqueue(Lit l, uint32_t reason, Lit binary_other);
  bool propagate();
  SatResult search(std::span<const Lit> assumptions, SatBudget& budget);
  void analyze(std::vector<Lit>& learnt, int32_t& back_level, uint32_t& glue);
  bool redundant(Lit l, uint32_t abstract_levels);
  void cancel_until(int32_t level);
  uint32_t store_clause(std::span<const Lit> lits, bool learnt, uint32_t glue);
  void attach(uint32_t cref);
  void reduce_learnts();
  bool simplify();
  void drop_dead_watches();
  void compact();
  bool locked(uint32_t cref) const;
  void assert_invariants(const char* where) const;
  Lit pick_branch();
  void bump_var(int32_t var);
  void add_learnt(uint32_t glue);
  bool restart_due(uint32_t glue);
  uint32_t glue_of(const std::vector<Lit>& lits);

  // Activity heap (max-heap on activity_), positions in heap_pos_ (-1 absent).
  void heap_insert(int32_t var);
  int32_t heap_pop();
  void heap_up(int32_t pos);
  void heap_down(int32_t pos);
  bool heap_less(int32_t a, int32_t b) const { return activity_[static_cast<size_t>(a)] > activity_[static_cast<size_t>(b)]; }

  bool ok_ = true;                       // false once the root clause set is unsatisfiable
  std::vector<uint32_t> arena_;          // every clause of 3+ literals, header then literals
  std::vector<uint32_t> learnts_;        // arena offsets of the learnt long clauses alive
  std::vector<std::vector<Watcher>> watches_;  // watches_[l]: clauses to visit when l becomes true
  std::vector<int8_t> assigns_;          // per var: kTrue, kFalse or kUndef
  std::vector<int8_t> polarity_;         // per var: saved phase, kTrue or kFalse
  std::vector<int8_t> model_;            // per var: 1 true in the last model
  std::vector<int32_t> level_;           // per var: decision level of its assignment
  std::vector<uint32_t> reason_;         // per var: arena offset, kBinary, or kNoReason
  std::vector<Lit> binary_reason_;       // per var: the other literal when reason_ is kBinary
  std::vector<Lit> trail_;               // assigned literals in order
  std::vector<int32_t> trail_lim_;       // trail_ size at each decision
  size_t qhead_ = 0;                     // trail_ entries already propagated
  std::vector<double> activity_;         // per var: decision activity
  double var_inc_ = 1.0;                 // current bump amount (grows by 1/decay)
  std::vector<int32_t> heap_;            // variables ordered by activity
  std::vector<int32_t> heap_pos_;        // per var: index in heap_, -1 absent
  std::vector<int8_t> seen_;             // per var: scratch of analyze, all 0 between calls
  std::vector<Lit> analyze_stack_;       // scratch of redundant()
  std::vector<int32_t> analyze_clear_;   // vars whose seen_ analyze must clear
  std::vector<Lit> scratch_;             // scratch literals of add_clause
  std::vector<Lit> learnt_;              // scratch: the clause being learnt
  uint32_t conflict_cref_ = kNoReason;   // clause in conflict: arena offset, or kBinary
  Lit conflict_binary_[2] = {};          // the binary clause in conflict when conflict_cref_ is kBinary
  SatStats stats_;                       // counters over the solver's life (stats_.work is the work clock)
  uint64_t next_clock_ = 0;              // stats_.work at which propagation next reads the clock
  const SatBudget* clock_ = nullptr;     // budget of the running call, null outside solve()
  bool stopped_ = false;                 // propagation saw the deadline pass
  size_t simplified_trail_ = 0;          // root trail size at the last root simplification
  uint64_t simplified_work_ = 0;         // stats_.work at the last root simplification
  uint64_t binary_watchers_ = 0;         // watch entries of binary clauses alive
  uint64_t next_reduce_ = 2000;          // conflict count of the next learnt reduction
  uint64_t reduce_interval_ = 2000;      // conflicts between reductions; grows each time
  std::vector<uint64_t> level_mark_;     // per decision level: stamp of glue_of's last visit
  uint64_t mark_stamp_ = 0;              // current stamp of glue_of
  uint32_t wasted_ = 0;                  // arena words of deleted clauses
  static constexpr uint32_t kRecentGlues = 50;  // window of the restart rule
  uint64_t glue_sum_ = 0;                // glue of every clause learnt so far, summed
  uint64_t glue_count_ = 0;              // number of clauses learnt so far
  uint32_t recent_glue_[kRecentGlues] = {};  // ring of the last glues
  uint32_t recent_next_ = 0;             // ring slot the next glue goes to
  uint32_t recent_filled_ = 0;           // glues in the ring since the last restart
  uint64_t recent_sum_ = 0;              // sum of the glues in the ring
};

}  // namespace vash
