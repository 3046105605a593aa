// The two programs' readers against each other, on every input: the first
// byte picks the format named on the command line (i23, apx, tgf), the rest is
// the file. Both programs must accept it or both refuse it, with the same
// fault; when they accept they must have read the same framework: the same
// size, and the same attacks in the same order in both directions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/af_file.h"
#include "harness/check.h"
#include "harness/limits.h"
#include "parser/af_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return -1;
  const int pick = data[0] % 3;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!fuzz::header_within_cap(text)) return -1;
  static constexpr vash::AfFormat kFormats[] = {vash::AfFormat::i23, vash::AfFormat::apx, vash::AfFormat::tgf};
  vash::Af af;
  vash::Af graph;
  const std::string front = vash::parse_af_buffer(text.data(), text.size(), "in.af", kFormats[pick], af);
  const std::string norra = pick == 0   ? parse_i23(text, "in.af", graph)
                            : pick == 1 ? parse_apx(text, "in.af", graph)
                                        : parse_tgf(text, "in.af", graph);
  FUZZ_CHECK(front == norra, "front solver says '%s', norra says '%s'", front.c_str(), norra.c_str());
  if (!front.empty()) return 0;
  FUZZ_CHECK(af.num_arguments == graph.num_arguments, "n: front %d, norra %d", af.num_arguments,
             graph.num_arguments);
  FUZZ_CHECK(af.attacks.offsets == graph.attacks.offsets && af.attacks.items == graph.attacks.items,
             "attacks lists differ");
  FUZZ_CHECK(af.attackers.offsets == graph.attackers.offsets && af.attackers.items == graph.attackers.items,
             "attackers lists differ");
  return 0;
}
