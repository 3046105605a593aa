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
  while (i < error.size() && error[i] >= '0' && error[i] <= '9' && i - digits_start < 19)
    line = line * 10 + static_cast<uint64_t>(error[i++] - '0');
  FUZZ_CHECK(i > digits_start, "error does not give a line number: %s", error.c_str());
  // max_line + 1 is the position after a final line feed (e.g. "the header
  // is missing" in a file of blank lines).
  FUZZ_CHECK(line >= 1 && line <= max_line + 1, "line %llu outside 1..%llu: %s",
             static_cast<unsigned long long>(line), static_cast<unsigned long long>(max_line), error.c_str());
  FUZZ_CHECK(error.compare(i, 2, ": ") == 0 && error.size() > i + 2, "no fault after the line: %s", error.c_str());
}

template <typename Index>
void check_mirrored(const std::vector<std::vector<Index>>& attacks, const std::vector<std::vector<Index>>& attackers,
                    uint64_t n) {
  FUZZ_CHECK(attacks.size() == n && attackers.size() == n, "list counts %zu/%zu for n = %llu", attacks.size(),
             attackers.size(), static_cast<unsigned long long>(n));
  std::vector<std::pair<uint64_t, uint64_t>> forward, backward;
  for (uint64_t a = 0; a < n; ++a) {
    for (Index b : attacks[a]) {
      FUZZ_CHECK(b >= 0 && static_cast<uint64_t>(b) < n, "attacks[%llu] holds %lld", static_cast<unsigned long long>(a),
                 static_cast<long long>(b));
      forward.emplace_back(a, static_cast<uint64_t>(b));
    }
    for (Index b : attackers[a]) {
      FUZZ_CHECK(b >= 0 && static_cast<uint64_t>(b) < n, "attackers[%llu] holds %lld",
                 static_cast<unsigned long long>(a), static_cast<long long>(b));
      backward.emplace_back(static_cast<uint64_t>(b), a);
    }
  }
  std::sort(forward.begin(), forward.end());
  std::sort(backward.begin(), backward.end());
  FUZZ_CHECK(forward == backward, "attacks and attackers disagree (%zu vs %zu entries)", forward.size(),
             backward.size());
}

template void check_mirrored<int32_t>(const std::vector<std::vector<int32_t>>&,
                                      const std::vector<std::vector<int32_t>>&, uint64_t);
template void check_mirrored<uint32_t>(const std::vector<std::vector<uint32_t>>&,
                                       const std::vector<std::vector<uint32_t>>&, uint64_t);

}  // namespace fuzz
