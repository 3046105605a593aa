/*
 * Builds the number digit by digit, giving nullopt at the first character that breaks the rule.
 */
#include "parser/text.h"

std::optional<uint64_t> parse_unsigned(std::string_view token, uint64_t max) {
  if (token.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying: with max 255, "256" stops here because 25 > (255 - 6) / 10 = 24.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}
