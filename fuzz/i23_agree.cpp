// The two i23 readers against each other. Their grammars differ on purpose
// (the front solver sums several "p" lines and wants exactly one space between
// the numbers; the approximate solver trims the text, takes any blanks and
// ignores extra tokens), so they may disagree about *whether* a file is
// accepted. When the file starts with a plain "p af <digits>" line and both
// accept it, they must have read the same framework: same size, and the same
// attacks in the same order in both directions.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "harness/check.h"
#include "harness/limits.h"
#include "parser/af_reader.h"
#include "core/i23_reader.h"

namespace {

// "p af " then one or more digits, an optional CR, and the line feed.
bool plain_header(std::string_view text) {
  if (text.substr(0, 5) != "p af ") return false;
  size_t i = 5;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == 5) return false;
  if (i < text.size() && text[i] == '\r') ++i;
  return i < text.size() && text[i] == '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!plain_header(text)) return -1;
  if (!fuzz::front_header_within_cap(text) || !fuzz::norra_header_within_cap(text)) return -1;
  vash::Af af;
  Graph graph;
  const bool front_ok = vash::parse_i23_buffer(text.data(), text.size(), "in.i23", af).empty();
  const bool norra_ok = parse_i23(text, "in.i23", graph).empty();
  if (!front_ok || !norra_ok) return 0;
  FUZZ_CHECK(static_cast<uint64_t>(af.num_arguments) == graph.num_arguments, "n: front %d, norra %llu",
             af.num_arguments, static_cast<unsigned long long>(graph.num_arguments));
  for (size_t a = 0; a < graph.num_arguments; ++a) {
    const auto& fa = af.attacks[a];
    const auto& na = graph.attacks[a];
    FUZZ_CHECK(fa.size() == na.size() && std::equal(fa.begin(), fa.end(), na.begin(),
                                                    [](int32_t x, uint32_t y) { return static_cast<uint32_t>(x) == y; }),
               "attacks[%zu] differ", a);
    const auto& fb = af.attackers[a];
    const auto& nb = graph.attackers[a];
    FUZZ_CHECK(fb.size() == nb.size() && std::equal(fb.begin(), fb.end(), nb.begin(),
                                                    [](int32_t x, uint32_t y) { return static_cast<uint32_t>(x) == y; }),
               "attackers[%zu] differ", a);
  }
  return 0;
}
