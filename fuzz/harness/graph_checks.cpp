/*
 * Checks what a reader hands back, either its error text or the two adjacency lists it built. A
 * violated property aborts through FUZZ_CHECK, so each step may rely on the ones before it. The
 * offsets of both lists are proved sound before any row is walked, and the attacks seen from
 * either side are then compared as pairs.
 */
#include "graph_checks.h"

#include <algorithm>
#include <utility>

#include "check.h"

namespace fuzz {

uint64_t count_lines(std::string_view text) {
  uint64_t lines = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

void check_error_shape(const std::string& error, std::string_view file, uint64_t max_line) {
  const std::string prefix = std::string(file) + ":";
  FUZZ_CHECK(error.compare(0, prefix.size(), prefix) == 0, "error does not name the file: %s", error.c_str());
  size_t i = prefix.size();
  uint64_t line = 0;
  const size_t digits_start = i;
  // Stopping at 19 digits keeps the value within 64 bits; a 20th digit is left unread and fails
  // the ": " check below.
  while (i < error.size() && error[i] >= '0' && error[i] <= '9' && i - digits_start < 19)
    line = line * 10 + static_cast<uint64_t>(error[i++] - '0');
  FUZZ_CHECK(i > digits_start, "error does not give a line number: %s", error.c_str());
  // max_line + 1 is the position after a final line feed (e.g. "the header
  // is missing" in a file of blank lines).
  FUZZ_CHECK(line >= 1 && line <= max_line + 1, "line %llu outside 1..%llu: %s",
             static_cast<unsigned long long>(line), static_cast<unsigned long long>(max_line), error.c_str());
  FUZZ_CHECK(error.compare(i, 2, ": ") == 0 && error.size() > i + 2, "no fault after the line: %s", error.c_str());
}

namespace {

void check_offsets(const vash::AdjacencyLists& lists, uint64_t n, const char* which) {
  // An empty framework must have no offsets at all, not a single 0.
  if (n == 0) {
    FUZZ_CHECK(lists.offsets.empty() && lists.items.empty(), "%s: lists of an empty framework", which);
    return;
  }
  FUZZ_CHECK(lists.offsets.size() == n + 1, "%s: %zu offsets for n = %llu", which, lists.offsets.size(),
             static_cast<unsigned long long>(n));
  FUZZ_CHECK(lists.offsets.front() == 0 && lists.offsets.back() == lists.items.size(), "%s: offsets do not span",
             which);
  // With the ends fixed at 0 and the item count, ascending offsets keep every row inside the
  // items. Attacks 0->1 and 1->2 with n = 3 give 0, 1, 2, 2.
  for (uint64_t a = 0; a < n; ++a)
    FUZZ_CHECK(lists.offsets[a] <= lists.offsets[a + 1], "%s: offsets descend at %llu", which,
               static_cast<unsigned long long>(a));
}

}  // namespace

void check_mirrored(const vash::AdjacencyLists& attacks, const vash::AdjacencyLists& attackers, uint64_t n) {
  check_offsets(attacks, n, "attacks");
  check_offsets(attackers, n, "attackers");
  std::vector<std::pair<uint64_t, uint64_t>> forward, backward;
  for (uint64_t a = 0; a < n; ++a) {
    for (int32_t b : attacks[static_cast<int32_t>(a)]) {
      FUZZ_CHECK(b >= 0 && static_cast<uint64_t>(b) < n, "attacks[%llu] holds %d", static_cast<unsigned long long>(a),
                 b);
      forward.emplace_back(a, static_cast<uint64_t>(b));
    }
    for (int32_t b : attackers[static_cast<int32_t>(a)]) {
      FUZZ_CHECK(b >= 0 && static_cast<uint64_t>(b) < n, "attackers[%llu] holds %d",
                 static_cast<unsigned long long>(a), b);
      // Swapped to attacker first: attackers[1] holding 0 gives (0, 1), as attacks[0] holding 1
      // does.
      backward.emplace_back(static_cast<uint64_t>(b), a);
    }
  }
  // Sorting ignores the order within rows but keeps duplicates, so a repeated attack must occur
  // equally often in both lists.
  std::sort(forward.begin(), forward.end());
  std::sort(backward.begin(), backward.end());
  FUZZ_CHECK(forward == backward, "attacks and attackers disagree (%zu vs %zu entries)", forward.size(),
             backward.size());
}

}  // namespace fuzz
