#include "limits.h"

namespace fuzz {

bool header_within_cap(std::string_view text, uint64_t cap) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size() || line[i] == '#') continue;
    // Any digits after the first token are read as the count: stricter than
    // the grammar, which wants exactly "p af N".
    uint64_t v = 0;
    bool digits = false;
    for (size_t k = i + 1; k < line.size(); ++k) {
      if (line[k] >= '0' && line[k] <= '9') {
        digits = true;
        if (v <= 10000000000ull) v = v * 10 + static_cast<uint64_t>(line[k] - '0');
      } else if (digits) {
        break;
      }
    }
    return line[i] != 'p' || v <= cap || v > 2147483647ull;
  }
  return true;
}

}  // namespace fuzz
