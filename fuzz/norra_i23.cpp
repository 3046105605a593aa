// The approximate solver's i23 reader on arbitrary bytes: a "FILE:LINE: fault"
// message, or a graph with n slices per direction, indices below n, the two
// directions mirroring each other and counts matching the slices.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "harness/check.h"
#include "harness/graph_checks.h"
#include "harness/limits.h"
#include "parser/af_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!fuzz::header_within_cap(text)) return -1;
  vash::Af graph;
  const std::string error = parse_i23(text, "in.i23", graph);
  if (!error.empty()) {
    fuzz::check_error_shape(error, "in.i23", fuzz::count_lines(text));
    return 0;
  }
  FUZZ_CHECK(static_cast<uint64_t>(graph.num_arguments) <= fuzz::kArgumentCap, "n = %d passed the filter",
             graph.num_arguments);
  fuzz::check_mirrored(graph.attacks, graph.attackers, static_cast<uint64_t>(graph.num_arguments));
  FUZZ_CHECK(graph.num_attackers.size() == static_cast<size_t>(graph.num_arguments), "num_attackers has %zu entries",
             graph.num_attackers.size());
  for (int32_t b = 0; b < graph.num_arguments; ++b)
    FUZZ_CHECK(static_cast<size_t>(graph.num_attackers[static_cast<size_t>(b)]) == graph.attackers[b].size(),
               "num_attackers[%d] wrong", b);
  return 0;
}
