#include "limits.h"

#include <limits>

namespace fuzz {

namespace {

constexpr uint64_t saturated = std::numeric_limits<uint64_t>::max();

// Decimal digits at the front of `s` (after an optional '+'), saturating.
uint64_t leading_number(std::string_view s, bool allow_plus) {
  size_t i = 0;
  if (allow_plus && i < s.size() && s[i] == '+') ++i;
  uint64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const uint64_t d = static_cast<uint64_t>(s[i] - '0');
    v = (v > (saturated - d) / 10) ? saturated : v * 10 + d;
  }
  return v;
}

template <typename F>
void for_each_line(std::string_view text, F f) {
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    if (!f(line)) return;
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

// White space of the C library's number conversion (the front solver's header).
bool c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v'; }
// Token separators of the approximate solver: no vertical tab.
bool norra_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

bool front_header_within_cap(std::string_view text, uint64_t cap) {
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  uint64_t sum = 0;
  bool within = true;
  for_each_line(text, [&](std::string_view line) {
    if (line.empty() || line[0] != 'p' || line.size() < 5) return true;
    std::string_view rest = line.substr(5);
    while (!rest.empty() && c_space(rest[0])) rest.remove_prefix(1);
    if (!rest.empty() && rest[0] == '-') return true;
    const uint64_t count = leading_number(rest, true);
    if (count > limit - sum) return false;  // the reader fails here before allocating
    sum += count;
    if (sum > cap) within = false;
    return within;
  });
  return within;
}

bool norra_header_within_cap(std::string_view text, uint64_t cap) {
  const uint64_t limit = std::numeric_limits<uint32_t>::max();
  bool within = true;
  for_each_line(text, [&](std::string_view line) {
    int token = 0;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && norra_separator(line[i])) ++i;
      if (i == line.size()) break;
      const size_t start = i;
      while (i < line.size() && !norra_separator(line[i])) ++i;
      // Leading Unicode white space ("\xc2\xa0" ...) is trimmed by the reader
      // but is a token here, so any token from the third on may be the count.
      if (++token >= 3) {
        const uint64_t n = leading_number(line.substr(start, i - start), true);
        if (n > cap && n <= limit) within = false;
        if (!within) break;
      }
    }
    return within;
  });
  return within;
}

}  // namespace fuzz
