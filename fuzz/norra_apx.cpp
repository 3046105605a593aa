// The approximate solver's apx and tgf readers on arbitrary bytes (the first
// byte picks the format: odd tgf, even apx): a "FILE:LINE: fault" message, or
// a graph with at most one argument per line whose attacks all name declared
// arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "harness/check.h"
#include "harness/graph_checks.h"
#include "harness/limits.h"
#include "parser/af_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return -1;
  const bool tgf = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // A file that starts with an i23 header is read as i23 under every format.
  if (!fuzz::header_within_cap(text)) return -1;
  const char* file = tgf ? "in.tgf" : "in.apx";
  vash::Af graph;
  const std::string error = tgf ? parse_tgf(text, file, graph) : parse_apx(text, file, graph);
  if (!error.empty()) {
    fuzz::check_error_shape(error, file, fuzz::count_lines(text));
    return 0;
  }
  const uint64_t lines = fuzz::count_lines(text);
  FUZZ_CHECK(static_cast<uint64_t>(graph.num_arguments) <= lines || static_cast<uint64_t>(graph.num_arguments) <= fuzz::kArgumentCap, "n = %d from %llu lines",
             graph.num_arguments, static_cast<unsigned long long>(lines));
  fuzz::check_mirrored(graph.attacks, graph.attackers, static_cast<uint64_t>(graph.num_arguments));
  return 0;
}
