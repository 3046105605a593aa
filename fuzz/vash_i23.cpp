// The front solver's i23 reader on arbitrary bytes: it either returns a
// "FILE:LINE: fault" message or a framework whose offsets, lists, counts and
// self-attack bits all agree with each other; an i23 framework has no name
// table (its names are the numbers).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/af_file.h"
#include "harness/check.h"
#include "harness/graph_checks.h"
#include "harness/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!fuzz::header_within_cap(text)) return -1;
  vash::Af af;
  const std::string error = vash::parse_af_buffer(text.data(), text.size(), "in.i23", vash::AfFormat::i23, af);
  if (!error.empty()) {
    fuzz::check_error_shape(error, "in.i23", fuzz::count_lines(text));
    FUZZ_CHECK(af.num_arguments == 0 && af.attacks.empty(), "a refused file left a framework");
    return 0;
  }
  const int32_t n = af.num_arguments;
  FUZZ_CHECK(n >= 0 && static_cast<uint64_t>(n) <= fuzz::kArgumentCap, "argument count %d", n);
  const size_t un = static_cast<size_t>(n);
  FUZZ_CHECK(af.names.empty() && af.num_attackers.size() == un && af.self_attacking.size() == n,
             "per-argument lists do not all have %d entries", n);
  fuzz::check_mirrored(af.attacks, af.attackers, un);
  int32_t attacked = 0;
  for (int32_t a = 0; a < n; ++a) {
    const size_t i = static_cast<size_t>(a);
    FUZZ_CHECK(af.num_attackers[i] == static_cast<int32_t>(af.attackers[a].size()), "num_attackers[%d] wrong", a);
    if (af.num_attackers[i] > 0) ++attacked;
    bool self = false;
    for (int32_t b : af.attacks[a]) self = self || b == a;
    FUZZ_CHECK(af.self_attacking.test(a) == self, "self_attacking bit of %d is wrong", a);
  }
  FUZZ_CHECK(af.num_attacked == attacked, "num_attacked %d, counted %d", af.num_attacked, attacked);
  return 0;
}
