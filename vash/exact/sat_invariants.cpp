// The solver's invariants, checked from outside the search: by the assertion
// build around every call, and by tests after calls. Nothing here runs in a
// normal build unless a test asks.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "sat.h"

namespace vash {

namespace {

bool fail(std::string& why, std::string text) {
  why = std::move(text);
  return false;
}

}  // namespace

bool SatSolver::check_invariants(std::string& why) const {
  const size_t vars = assigns_.size();
  if (!ok_) return true;  // the clause set is refuted; nothing is searched again
  // Arena: headers chain to its end; deleted words are counted in wasted_;
  // learnts_ lists exactly the live learnt clauses.
  std::vector<uint32_t> live_learnt;
  std::vector<uint8_t> watch_count(arena_.size(), 0);
  std::vector<uint8_t> header(arena_.size(), 0);
  uint64_t dead = 0;
  for (size_t cref = 0; cref < arena_.size();) {
    header[cref] = 1;
    if (cref + 2 > arena_.size()) return fail(why, "arena header cut at " + std::to_string(cref));
    const uint32_t size = arena_[cref] & 0x7fffffffu;
    if (cref + 2 + size > arena_.size()) return fail(why, "clause overruns the arena at " + std::to_string(cref));
    if (arena_[cref + 1] == kDeleted) {
      dead += 2 + size;
    } else {
      if (size < 3) return fail(why, "live long clause of size " + std::to_string(size));
      const Lit* c = clause_lits(static_cast<uint32_t>(cref));
      for (uint32_t k = 0; k < size; ++k)
        if (c[k] < 0 || static_cast<size_t>(var_of(c[k])) >= vars) return fail(why, "literal out of range");
      if (clause_learnt(static_cast<uint32_t>(cref))) live_learnt.push_back(static_cast<uint32_t>(cref));
    }
    cref += 2 + size;
  }
  if (dead != wasted_) return fail(why, "wasted_ " + std::to_string(wasted_) + " but dead words " + std::to_string(dead));
  std::vector<uint32_t> listed = learnts_;
  std::sort(listed.begin(), listed.end());
  if (listed != live_learnt) return fail(why, "learnts_ differs from the live learnt clauses");

  // Watches: a live long clause is watched once from each of its first two
  // literals' negations and nowhere else (a deleted one may keep watchers
  // until they are dropped); binary watchers come in pairs.
  if (watches_.size() != 2 * vars) return fail(why, "watch lists per literal");
  std::vector<std::pair<Lit, Lit>> binaries, mirrored;
  for (size_t l = 0; l < watches_.size(); ++l) {
    const Lit false_when = negate(static_cast<Lit>(l));  // the clause literal this list watches
    for (const Watcher& w : watches_[l]) {
      if (w.other < 0 || static_cast<size_t>(var_of(w.other)) >= vars) return fail(why, "watcher blocker out of range");
      if (w.cref == kBinary) {
        binaries.emplace_back(false_when, w.other);
        mirrored.emplace_back(w.other, false_when);
        continue;
      }
      if (w.cref >= arena_.size() || !header[w.cref]) return fail(why, "watcher of no clause " + std::to_string(w.cref));
      if (arena_[w.cref + 1] == kDeleted) continue;  // dropped lazily by propagation or compaction
      const Lit* c = clause_lits(w.cref);
      if (c[0] != false_when && c[1] != false_when)
        return fail(why, "clause " + std::to_string(w.cref) + " watched from a literal it does not watch");
      if (++watch_count[w.cref] > 2) return fail(why, "clause watched more than twice");
    }
  }
  for (size_t cref = 0; cref < arena_.size(); cref += 2 + (arena_[cref] & 0x7fffffffu))
    if (arena_[cref + 1] != kDeleted && watch_count[cref] != 2)
      return fail(why, "clause " + std::to_string(cref) + " watched " + std::to_string(watch_count[cref]) + " times");
  std::sort(binaries.begin(), binaries.end());
  std::sort(mirrored.begin(), mirrored.end());
  if (binaries != mirrored) return fail(why, "a binary clause lacks its second watcher");
  if (binaries.size() != binary_watchers_) return fail(why, "binary watcher count");

  // Trail: each assigned variable once, levels matching trail_lim_, reasons
  // that imply their literal from earlier false literals.
  // Levels may be empty (an assumption already true opens a level with no
  // literal), so only their start positions are bounded by the trail.
  if ((!trail_lim_.empty() && static_cast<size_t>(trail_lim_.back()) > trail_.size()) || qhead_ > trail_.size())
    return fail(why, "trail bounds");
  for (size_t i = 1; i < trail_lim_.size(); ++i)
    if (trail_lim_[i] < trail_lim_[i - 1]) return fail(why, "trail_lim_ decreasing");
  std::vector<uint8_t> on_trail(vars, 0);
  std::vector<size_t> position(vars, 0);
  int32_t level = 0;
  for (size_t i = 0; i < trail_.size(); ++i) {
    while (static_cast<size_t>(level) < trail_lim_.size() && static_cast<size_t>(trail_lim_[static_cast<size_t>(level)]) <= i)
      ++level;
    const Lit l = trail_[i];
    const size_t v = static_cast<size_t>(var_of(l));
    if (v >= vars || on_trail[v]) return fail(why, "trail repeats or overruns a variable");
    on_trail[v] = 1;
    position[v] = i;
    if (value(l) != kTrue) return fail(why, "trail literal not true");
    if (level_[v] != level) return fail(why, "level of a trail variable");
  }
  for (size_t v = 0; v < vars; ++v) {
    if ((assigns_[v] != kUndef) != (on_trail[v] != 0)) return fail(why, "assigned variable off the trail");
    if (assigns_[v] == kUndef && heap_pos_[v] < 0) return fail(why, "unassigned variable out of the heap");
    if (seen_[v] != 0) return fail(why, "seen_ left set");
  }
  for (size_t i = 0; i < trail_.size(); ++i) {
    const Lit l = trail_[i];
    const size_t v = static_cast<size_t>(var_of(l));
    const uint32_t r = reason_[v];
    if (r == kNoReason) continue;
    if (r == kBinary) {
      const size_t o = static_cast<size_t>(var_of(binary_reason_[v]));
      if (value(binary_reason_[v]) != kFalse || position[o] >= i) return fail(why, "binary reason not false before");
      continue;
    }
    if (r + 2 > arena_.size() || arena_[r + 1] == kDeleted) return fail(why, "reason is a dead clause");
    const Lit* c = clause_lits(r);
    if (c[0] != l) return fail(why, "reason clause does not imply its literal first");
    for (uint32_t k = 1; k < clause_size(r); ++k)
      if (value(c[k]) != kFalse || position[static_cast<size_t>(var_of(c[k]))] >= i)
        return fail(why, "reason literal not false before the implied one");
  }

  // Heap: positions agree and the parent of each entry is at least as active.
  for (size_t i = 0; i < heap_.size(); ++i) {
    const int32_t v = heap_[i];
    if (heap_pos_[static_cast<size_t>(v)] != static_cast<int32_t>(i)) return fail(why, "heap position");
    if (i > 0 && heap_less(v, heap_[(i - 1) / 2])) return fail(why, "heap order");
  }

  // Fully propagated: no clause is false or unit under the assignment.
  if (qhead_ != trail_.size()) return true;
  for (size_t cref = 0; cref < arena_.size(); cref += 2 + (arena_[cref] & 0x7fffffffu)) {
    if (arena_[cref + 1] == kDeleted) continue;
    const Lit* c = clause_lits(static_cast<uint32_t>(cref));
    const uint32_t size = arena_[cref] & 0x7fffffffu;
    bool satisfied = false;
    for (uint32_t k = 0; k < size; ++k) satisfied = satisfied || value(c[k]) == kTrue;
    if (!satisfied && (value(c[0]) != kUndef || value(c[1]) != kUndef))
      return fail(why, "unsatisfied clause " + std::to_string(cref) + " with a false watch after propagation");
  }
  for (const auto& [a, b] : binaries)
    if (value(a) != kTrue && value(b) != kTrue && (value(a) == kFalse || value(b) == kFalse))
      return fail(why, "binary clause false or unit after propagation");
  return true;
}

}  // namespace vash
