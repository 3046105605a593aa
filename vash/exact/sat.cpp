#include "sat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vash {

namespace {

constexpr double kVarDecay = 0.95;
constexpr double kRestartMargin = 0.8;  // recent glue mean x this above the overall mean -> restart
// Work units (watch entries and reason literals visited) between two clock
// reads: about 10-50 us of propagation, so a deadline is overshot by far less
// than a millisecond of search, and the clock costs under 1% of the work.
constexpr uint64_t kClockEveryWork = 1u << 14;

}  // namespace

int32_t SatSolver::new_var() {
  const int32_t v = num_vars();
  assigns_.push_back(kUndef);
  polarity_.push_back(kFalse);
  model_.push_back(0);
  level_.push_back(0);
  reason_.push_back(kNoReason);
  binary_reason_.push_back(0);
  activity_.push_back(0.0);
  heap_pos_.push_back(-1);
  seen_.push_back(0);
  watches_.emplace_back();
  watches_.emplace_back();
  heap_insert(v);
  return v;
}

void SatSolver::bump(int32_t var, double amount) {
  activity_[static_cast<size_t>(var)] += amount;
  if (heap_pos_[static_cast<size_t>(var)] >= 0) heap_up(heap_pos_[static_cast<size_t>(var)]);
}

bool SatSolver::add_clause(std::span<const Lit> lits) {
  if (!ok_) return false;
  cancel_until(0);
  scratch_.assign(lits.begin(), lits.end());
  std::sort(scratch_.begin(), scratch_.end());
  size_t kept = 0;
  for (size_t i = 0; i < scratch_.size(); ++i) {
    const Lit l = scratch_[i];
    if (kept > 0 && scratch_[kept - 1] == l) continue;
    if (kept > 0 && scratch_[kept - 1] == negate(l)) return true;  // tautology
    const int8_t v = value(l);
    if (v == kTrue) return true;
    if (v == kFalse) continue;
    scratch_[kept++] = l;
  }
  scratch_.resize(kept);
  if (kept == 0) return ok_ = false;
  if (kept == 1) {
    enqueue(scratch_[0], kNoReason, 0);
    if (!propagate()) ok_ = false;
    return ok_;
  }
  if (kept == 2) {
    watches_[static_cast<size_t>(negate(scratch_[0]))].push_back({kBinary, scratch_[1]});
    watches_[static_cast<size_t>(negate(scratch_[1]))].push_back({kBinary, scratch_[0]});
    binary_watchers_ += 2;
    return true;
  }
  attach(store_clause(scratch_, false, 0));
  return true;
}

uint32_t SatSolver::store_clause(std::span<const Lit> lits, bool learnt, uint32_t glue) {
  const uint32_t cref = static_cast<uint32_t>(arena_.size());
  arena_.push_back(static_cast<uint32_t>(lits.size()) | (learnt ? 0x80000000u : 0u));
  arena_.push_back(glue);
  for (Lit l : lits) arena_.push_back(static_cast<uint32_t>(l));
  return cref;
}

void SatSolver::attach(uint32_t cref) {
  const Lit* c = clause_lits(cref);
  watches_[static_cast<size_t>(negate(c[0]))].push_back({cref, c[1]});
  watches_[static_cast<size_t>(negate(c[1]))].push_back({cref, c[0]});
}

void SatSolver::enqueue(Lit l, uint32_t reason, Lit binary_other) {
  const size_t v = static_cast<size_t>(var_of(l));
  assigns_[v] = static_cast<int8_t>(l & 1);
  level_[v] = decision_level();
  reason_[v] = reason;
  binary_reason_[v] = binary_other;
  trail_.push_back(l);
}

// Propagates the trail; on a conflict records the falsified clause in
// conflict_cref_ (and conflict_binary_) and returns false. Watchers of a
// visited list are compacted in place, and those of deleted clauses dropped. During solve() the clock is read
// between two trail literals once kClockEveryWork units of work have passed;
// when the deadline is gone, stopped_ is set and true returned with the rest
// of the trail unpropagated (a root literal left so is propagated by the next
// call).
bool SatSolver::propagate() {
  while (qhead_ < trail_.size()) {
    if (clock_ && stats_.work >= next_clock_) {
      next_clock_ = stats_.work + kClockEveryWork;
      if (clock_->past_deadline()) {
        stopped_ = true;
        return true;
      }
    }
    const Lit p = trail_[qhead_++];
    const Lit false_lit = negate(p);
    std::vector<Watcher>& ws = watches_[static_cast<size_t>(p)];
    size_t i = 0, j = 0;
    const size_t end = ws.size();
    stats_.work += 1 + end;
    while (i < end) {
      const Watcher w = ws[i++];
      const int8_t other_value = value(w.other);
      if (other_value == kTrue) {
        ws[j++] = w;
        continue;
      }
      if (w.cref == kBinary) {
        ws[j++] = w;
        if (other_value == kUndef) {
          enqueue(w.other, kBinary, false_lit);
          continue;
        }
        conflict_cref_ = kBinary;
        conflict_binary_[0] = w.other;
        conflict_binary_[1] = false_lit;
        while (i < end) ws[j++] = ws[i++];
        ws.resize(j);
        qhead_ = trail_.size();
        return false;
      }
      // A clause deleted by reduction or root simplification loses its
      // watchers here, lazily, instead of in a pass over every list.
      if (arena_[w.cref + 1] == kDeleted) continue;
      Lit* c = clause_lits(w.cref);
      if (c[0] == false_lit) std::swap(c[0], c[1]);
      const Lit first = c[0];
      if (first != w.other && value(first) == kTrue) {
        ws[j++] = {w.cref, first};
        continue;
      }
      const uint32_t size = clause_size(w.cref);
      bool moved = false;
      for (uint32_t k = 2; k < size; ++k) {
        if (value(c[k]) != kFalse) {
          std::swap(c[1], c[k]);
          watches_[static_cast<size_t>(negate(c[1]))].push_back({w.cref, first});
          moved = true;
          stats_.work += k;
          break;
        }
      }
      if (moved) continue;
      stats_.work += size;
      ws[j++] = {w.cref, first};
      if (value(first) == kFalse) {
        conflict_cref_ = w.cref;
        while (i < end) ws[j++] = ws[i++];
        ws.resize(j);
        qhead_ = trail_.size();
        return false;
      }
      enqueue(first, w.cref, 0);
    }
    ws.resize(j);
  }
  return true;
}

uint32_t SatSolver::glue_of(const std::vector<Lit>& lits) {
  ++mark_stamp_;
  uint32_t glue = 0;
  for (Lit l : lits) {
    const size_t lv = static_cast<size_t>(level_[static_cast<size_t>(var_of(l))]);
    if (lv >= level_mark_.size()) level_mark_.resize(lv + 1, 0);
    if (level_mark_[lv] != mark_stamp_) {
      level_mark_[lv] = mark_stamp_;
      ++glue;
    }
  }
  return glue;
}

// First-UIP analysis of the clause in conflict: `learnt` gets the asserting
// literal first and a literal of `back_level` second; seen_ is all 0 again
// afterwards. Reasons are walked where they lie: the implied literal of a long
// reason is its first (propagation enqueues c[0] and never moves a true
// watch), so the rest are c[1..size); a binary reason's other literal is
// binary_reason_.
void SatSolver::analyze(std::vector<Lit>& learnt, int32_t& back_level, uint32_t& glue) {
  learnt.assign(1, 0);
  analyze_clear_.clear();
  int32_t path = 0;
  Lit p = -1;
  size_t index = trail_.size();
  auto visit = [&](Lit q) {
    const int32_t v = var_of(q);
    const size_t vi = static_cast<size_t>(v);
    if (seen_[vi] || level_[vi] == 0) return;
    bump_var(v);
    seen_[vi] = 1;
    if (level_[vi] >= decision_level()) {
      ++path;
    } else {
      learnt.push_back(q);
      analyze_clear_.push_back(v);
    }
  };
  if (conflict_cref_ == kBinary) {
    visit(conflict_binary_[0]);
    visit(conflict_binary_[1]);
  } else {
    const Lit* c = clause_lits(conflict_cref_);
    const uint32_t size = clause_size(conflict_cref_);
    stats_.work += size;
    for (uint32_t k = 0; k < size; ++k) visit(c[k]);
  }
  for (;;) {
    do --index;
    while (!seen_[static_cast<size_t>(var_of(trail_[index]))]);
    p = trail_[index];
    const size_t pv = static_cast<size_t>(var_of(p));
    seen_[pv] = 0;
    if (--path == 0) break;
    const uint32_t r = reason_[pv];
    if (r == kBinary) {
      visit(binary_reason_[pv]);
      continue;
    }
    const Lit* c = clause_lits(r);
    const uint32_t size = clause_size(r);
    stats_.work += size;
    for (uint32_t k = 1; k < size; ++k) visit(c[k]);
  }
  learnt[0] = negate(p);

  uint32_t abstract = 0;
  for (size_t i = 1; i < learnt.size(); ++i) abstract |= 1u << (level_[static_cast<size_t>(var_of(learnt[i]))] & 31);
  size_t kept = 1;
  for (size_t i = 1; i < learnt.size(); ++i) {
    const Lit l = learnt[i];
    if (reason_[static_cast<size_t>(var_of(l))] == kNoReason || !redundant(l, abstract)) learnt[kept++] = l;
  }
  learnt.resize(kept);
  for (int32_t v : analyze_clear_) seen_[static_cast<size_t>(v)] = 0;

  back_level = 0;
  if (learnt.size() > 1) {
    size_t max_i = 1;
    for (size_t i = 2; i < learnt.size(); ++i)
      if (level_[static_cast<size_t>(var_of(learnt[i]))] > level_[static_cast<size_t>(var_of(learnt[max_i]))]) max_i = i;
    std::swap(learnt[1], learnt[max_i]);
    back_level = level_[static_cast<size_t>(var_of(learnt[1]))];
  }
  glue = glue_of(learnt);
}

// True when `l` is implied by the other literals of the clause being learnt
// (every path through its reasons ends in seen literals). Walks reasons in
// place, as analyze does.
bool SatSolver::redundant(Lit l, uint32_t abstract_levels) {
  analyze_stack_.assign(1, l);
  const size_t top = analyze_clear_.size();
  // False when `r` ends a path outside the learnt clause; otherwise marks it.
  auto through = [&](Lit r) {
    const size_t v = static_cast<size_t>(var_of(r));
    if (seen_[v] || level_[v] == 0) return true;
    if (reason_[v] == kNoReason || !((1u << (level_[v] & 31)) & abstract_levels)) return false;
    seen_[v] = 1;
    analyze_stack_.push_back(r);
    analyze_clear_.push_back(var_of(r));
    return true;
  };
  while (!analyze_stack_.empty()) {
    const size_t qv = static_cast<size_t>(var_of(analyze_stack_.back()));
    analyze_stack_.pop_back();
    const uint32_t r = reason_[qv];
    bool ok = true;
    if (r == kBinary) {
      ok = through(binary_reason_[qv]);
    } else {
      const Lit* c = clause_lits(r);
      const uint32_t size = clause_size(r);
      stats_.work += size;
      for (uint32_t k = 1; k < size && ok; ++k) ok = through(c[k]);
    }
    if (!ok) {
      for (size_t k = top; k < analyze_clear_.size(); ++k) seen_[static_cast<size_t>(analyze_clear_[k])] = 0;
      analyze_clear_.resize(top);
      return false;
    }
  }
  return true;
}

void SatSolver::cancel_until(int32_t level) {
  if (decision_level() <= level) return;
  const size_t stop = static_cast<size_t>(trail_lim_[static_cast<size_t>(level)]);
  for (size_t i = trail_.size(); i-- > stop;) {
    const size_t v = static_cast<size_t>(var_of(trail_[i]));
    polarity_[v] = assigns_[v];
    assigns_[v] = kUndef;
    if (heap_pos_[v] < 0) heap_insert(static_cast<int32_t>(v));
  }
  trail_.resize(stop);
  trail_lim_.resize(static_cast<size_t>(level));
  qhead_ = stop;
}

bool SatSolver::locked(uint32_t cref) const {
  const Lit first = clause_lits(cref)[0];
  const size_t v = static_cast<size_t>(var_of(first));
  return value(first) == kTrue && reason_[v] == cref;
}

// Deletes about half of the learnt long clauses, those of highest glue (ties:
// the older), keeping glue <= 2 and reasons; compacts the arena when half of
// it is dead. Cost: a sort of the learnt clauses (their watchers go lazily),
// plus a compaction now and then.
void SatSolver::reduce_learnts() {
  std::sort(learnts_.begin(), learnts_.end(), [&](uint32_t a, uint32_t b) {
    const uint32_t ga = arena_[a + 1], gb = arena_[b + 1];
    return ga != gb ? ga > gb : a < b;
  });
  const size_t target = learnts_.size() / 2;
  size_t removed = 0, kept = 0;
  for (uint32_t cref : learnts_) {
    if (removed < target && arena_[cref + 1] > 2 && !locked(cref)) {
      arena_[cref + 1] = kDeleted;
      wasted_ += 2 + clause_size(cref);
      ++removed;
    } else {
      learnts_[kept++] = cref;
    }
  }
  learnts_.resize(kept);
  ++stats_.reductions;
  if (wasted_ * 2 > arena_.size()) compact();
  assert_invariants("reduce");
}

// At the root, with root literals assigned since the last time: deletes every
// long clause that a root literal satisfies (retired activation, probe and
// blocking clauses among them, and learnt ones; their watchers go lazily) and
// forgets the reasons of root literals, which analysis never reads (it skips
// level 0). Binary clauses satisfied at the root go at the next compaction.
// Cost: one pass over the arena, which search() rations to the propagation
// work done since the last pass; the pass reads the clock as propagation does
// and, when the deadline is gone, stops part-way (what it deleted stays
// deleted, and it runs again later). Returns false when stopped.
bool SatSolver::simplify() {
  for (size_t i = simplified_trail_; i < trail_.size(); ++i) reason_[static_cast<size_t>(var_of(trail_[i]))] = kNoReason;
  uint64_t removed = 0;
  size_t next_check = kClockEveryWork;
  for (size_t cref = 0; cref < arena_.size();) {
    if (cref >= next_check) {
      next_check = cref + kClockEveryWork;
      stats_.work += kClockEveryWork;
      if (clock_ && clock_->past_deadline()) {
        stopped_ = true;
        break;
      }
    }
    const uint32_t size = arena_[cref] & 0x7fffffffu;
    if (arena_[cref + 1] != kDeleted) {
      const Lit* c = clause_lits(static_cast<uint32_t>(cref));
      for (uint32_t k = 0; k < size; ++k) {
        if (value(c[k]) == kTrue) {
          arena_[cref + 1] = kDeleted;
          wasted_ += 2 + size;
          ++removed;
          break;
        }
      }
    }
    cref += 2 + size;
  }
  if (removed > 0) {
    std::erase_if(learnts_, [&](uint32_t cref) { return arena_[cref + 1] == kDeleted; });
    ++stats_.simplifications;
    stats_.removed += removed;
  }
  simplified_work_ = stats_.work;
  if (stopped_) return false;
  simplified_trail_ = trail_.size();
  if (wasted_ * 2 > arena_.size()) compact();
  assert_invariants("simplify");
  return true;
}

// Drops from every list the watchers of deleted long clauses and those of
// binary clauses satisfied at the root.
void SatSolver::drop_dead_watches() {
  uint64_t binary_dropped = 0;
  auto root_true = [&](Lit l) { return value(l) == kTrue && level_[static_cast<size_t>(var_of(l))] == 0; };
  for (size_t l = 0; l < watches_.size(); ++l) {
    // A binary watcher in watches_[l] stands for the clause (negate(l), other).
    const bool negated_true = root_true(negate(static_cast<Lit>(l)));
    std::erase_if(watches_[l], [&](const Watcher& w) {
      if (w.cref != kBinary) return arena_[w.cref + 1] == kDeleted;
      if (!negated_true && !root_true(w.other)) return false;
      ++binary_dropped;
      return true;
    });
  }
  binary_watchers_ -= binary_dropped;
  stats_.removed += binary_dropped / 2;  // each binary clause has two watchers
}

// Moves the live clauses to a fresh arena: each live clause's glue word
// forwards to its new offset while watches and reasons are remapped, then
// gets its glue back. Cost: one pass over the arena and every watch list.
void SatSolver::compact() {
  drop_dead_watches();
  std::vector<uint32_t> fresh;
  fresh.reserve(arena_.size() - wasted_);
  for (size_t cref = 0; cref < arena_.size();) {
    const uint32_t size = arena_[cref] & 0x7fffffffu;
    const uint32_t glue = arena_[cref + 1];
    if (glue != kDeleted) {
      const uint32_t to = static_cast<uint32_t>(fresh.size());
      fresh.insert(fresh.end(), arena_.begin() + static_cast<std::ptrdiff_t>(cref),
                   arena_.begin() + static_cast<std::ptrdiff_t>(cref + 2 + size));
      arena_[cref + 1] = to;
    }
    cref += 2 + size;
  }
  for (auto& ws : watches_)
    for (Watcher& w : ws)
      if (w.cref != kBinary) w.cref = arena_[w.cref + 1];
  for (Lit l : trail_) {
    uint32_t& r = reason_[static_cast<size_t>(var_of(l))];
    if (r != kBinary && r != kNoReason) r = arena_[r + 1];
  }
  for (uint32_t& cref : learnts_) cref = arena_[cref + 1];
  arena_.swap(fresh);
  wasted_ = 0;
  ++stats_.compactions;
}

void SatSolver::assert_invariants([[maybe_unused]] const char* where) const {
#ifdef VASH_ASSERTS
  std::string why;
  if (!check_invariants(why)) {
    std::fprintf(stderr, "SatSolver invariant broken at %s: %s\n", where, why.c_str());
    std::abort();
  }
#endif
}

void SatSolver::bump_var(int32_t var) {
  double& a = activity_[static_cast<size_t>(var)];
  if ((a += var_inc_) > 1e100) {
    for (double& x : activity_) x *= 1e-100;
    var_inc_ *= 1e-100;
  }
  if (heap_pos_[static_cast<size_t>(var)] >= 0) heap_up(heap_pos_[static_cast<size_t>(var)]);
}

Lit SatSolver::pick_branch() {
  while (!heap_.empty()) {
    const int32_t v = heap_pop();
    if (assigns_[static_cast<size_t>(v)] == kUndef) return polarity_[static_cast<size_t>(v)] == kFalse ? neg_lit(v) : pos_lit(v);
  }
  return -1;
}

// Stores learnt_ (asserting literal first) and asserts it at the current level.
void SatSolver::add_learnt(uint32_t glue) {
  if (learnt_.size() == 1) {
    enqueue(learnt_[0], kNoReason, 0);
  } else if (learnt_.size() == 2) {
    watches_[static_cast<size_t>(negate(learnt_[0]))].push_back({kBinary, learnt_[1]});
    watches_[static_cast<size_t>(negate(learnt_[1]))].push_back({kBinary, learnt_[0]});
    binary_watchers_ += 2;
    enqueue(learnt_[0], kBinary, learnt_[1]);
  } else {
    const uint32_t cref = store_clause(learnt_, true, glue);
    attach(cref);
    learnts_.push_back(cref);
    enqueue(learnt_[0], cref, 0);
  }
}

// Restart when the glue of the last conflicts is well above the long-run
// mean: the search is producing poor clauses. Records `glue` either way.
bool SatSolver::restart_due(uint32_t glue) {
  glue_sum_ += glue;
  ++glue_count_;
  if (recent_filled_ == kRecentGlues) recent_sum_ -= recent_glue_[recent_next_];
  else ++recent_filled_;
  recent_glue_[recent_next_] = glue;
  recent_sum_ += glue;
  recent_next_ = (recent_next_ + 1) % kRecentGlues;
  if (recent_filled_ < kRecentGlues) return false;
  const double recent_mean = static_cast<double>(recent_sum_) / kRecentGlues;
  if (recent_mean * kRestartMargin <= static_cast<double>(glue_sum_) / static_cast<double>(glue_count_)) return false;
  recent_filled_ = 0;
  recent_sum_ = 0;
  return true;
}

SatResult SatSolver::solve(std::span<const Lit> assumptions, SatBudget& budget) {
  cancel_until(0);
  if (!ok_) return SatResult::unsat;
  // One clock read per call: a deadline that passed before the call stops it
  // even when the call would need too little work to look at the clock.
  if (budget.exhausted || budget.past_deadline()) {
    budget.exhausted = true;
    return SatResult::unknown;
  }
  assert_invariants("solve entry");
  clock_ = &budget;
  stopped_ = false;
  next_clock_ = stats_.work + kClockEveryWork;
  const SatResult r = search(assumptions, budget);
  clock_ = nullptr;
  // The assignment stays until the next call or clause (both backtrack
  // first): undoing a deep trail costs time a stopped call does not have,
  // and a solver dropped after its last call never pays it.
  if (r == SatResult::unknown) budget.exhausted = true;
  assert_invariants("solve exit");
  return r;
}

// The CDCL loop of one call; solve() sets the clock up.
// Order per round: propagate; on a conflict learn; else place the next
// assumption; else, with every variable assigned, the model is found before
// any bound is tested (so a bound of 0 steps still answers what propagation
// alone decides); else test the step limit and decide.
SatResult SatSolver::search(std::span<const Lit> assumptions, SatBudget& budget) {
  for (;;) {
    const bool no_conflict = propagate();
    if (stopped_) return SatResult::unknown;
    if (!no_conflict) {
      ++stats_.conflicts;
      if (decision_level() == 0) {
        ok_ = false;
        return SatResult::unsat;
      }
      int32_t back_level = 0;
      uint32_t glue = 0;
      analyze(learnt_, back_level, glue);
      cancel_until(back_level);
      add_learnt(glue);
      var_inc_ /= kVarDecay;
      if (restart_due(glue)) cancel_until(0);
      if (stats_.conflicts >= next_reduce_) {
        reduce_interval_ += 300;
        next_reduce_ = stats_.conflicts + reduce_interval_;
        reduce_learnts();
      }
      continue;
    }
    if (decision_level() == 0 && trail_.size() > simplified_trail_ &&
        stats_.work - simplified_work_ >= arena_.size() && !simplify())
      return SatResult::unknown;
    Lit next = -1;
    while (static_cast<size_t>(decision_level()) < assumptions.size()) {
      const Lit a = assumptions[static_cast<size_t>(decision_level())];
      const int8_t v = value(a);
      if (v == kTrue) {
        trail_lim_.push_back(static_cast<int32_t>(trail_.size()));
      } else if (v == kFalse) {
        return SatResult::unsat;
      } else {
        next = a;
        break;
      }
    }
    if (next < 0) {
      if (trail_.size() == assigns_.size()) {
        for (size_t v = 0; v < assigns_.size(); ++v) model_[v] = assigns_[v] == kTrue ? 1 : 0;
        return SatResult::sat;
      }
      if (budget.step_limit >= 0 && budget.steps >= budget.step_limit) return SatResult::unknown;
      next = pick_branch();
      ++budget.steps;
      ++stats_.work;
    }
    trail_lim_.push_back(static_cast<int32_t>(trail_.size()));
    enqueue(next, kNoReason, 0);
  }
}

void SatSolver::heap_insert(int32_t var) {
  heap_pos_[static_cast<size_t>(var)] = static_cast<int32_t>(heap_.size());
  heap_.push_back(var);
  heap_up(heap_pos_[static_cast<size_t>(var)]);
}

int32_t SatSolver::heap_pop() {
  const int32_t top = heap_[0];
  heap_pos_[static_cast<size_t>(top)] = -1;
  const int32_t last = heap_.back();
  heap_.pop_back();
  if (!heap_.empty()) {
    heap_[0] = last;
    heap_pos_[static_cast<size_t>(last)] = 0;
    heap_down(0);
  }
  return top;
}

void SatSolver::heap_up(int32_t pos) {
  const int32_t v = heap_[static_cast<size_t>(pos)];
  while (pos > 0) {
    const int32_t parent = (pos - 1) >> 1;
    const int32_t pv = heap_[static_cast<size_t>(parent)];
    if (!heap_less(v, pv)) break;
    heap_[static_cast<size_t>(pos)] = pv;
    heap_pos_[static_cast<size_t>(pv)] = pos;
    pos = parent;
  }
  heap_[static_cast<size_t>(pos)] = v;
  heap_pos_[static_cast<size_t>(v)] = pos;
}

void SatSolver::heap_down(int32_t pos) {
  const int32_t v = heap_[static_cast<size_t>(pos)];
  const int32_t n = static_cast<int32_t>(heap_.size());
  for (;;) {
    int32_t child = 2 * pos + 1;
    if (child >= n) break;
    if (child + 1 < n && heap_less(heap_[static_cast<size_t>(child + 1)], heap_[static_cast<size_t>(child)])) ++child;
    const int32_t cv = heap_[static_cast<size_t>(child)];
    if (!heap_less(cv, v)) break;
    heap_[static_cast<size_t>(pos)] = cv;
    heap_pos_[static_cast<size_t>(cv)] = pos;
    pos = child;
  }
  heap_[static_cast<size_t>(pos)] = v;
  heap_pos_[static_cast<size_t>(v)] = pos;
}

}  // namespace vash
