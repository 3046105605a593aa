// The approximate solver's i23 parser on arbitrary bytes: a "FILE:LINE: fault"
// message, or a graph with n entries per direction, indices below n and the two
// directions mirroring each other.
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
  if (!fuzz::norra_header_within_cap(text)) return -1;
  Graph graph;
  const std::string error = parse_i23(text, "in.i23", graph);
  if (!error.empty()) {
    fuzz::check_error_shape(error, "in.i23", fuzz::count_lines(text));
    return 0;
  }
  FUZZ_CHECK(graph.num_arguments <= fuzz::kArgumentCap, "n = %llu passed the filter",
             static_cast<unsigned long long>(graph.num_arguments));
  fuzz::check_mirrored(graph.attacks, graph.attackers, graph.num_arguments);
  return 0;
}
