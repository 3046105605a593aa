// The approximate solver's apx parser on arbitrary bytes: a "FILE:LINE: fault"
// message, or a graph whose size is the number of leading declarations and
// whose attacks all name declared arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "harness/check.h"
#include "harness/graph_checks.h"
#include "parser/af_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Graph graph;
  const std::string error = parse_apx(text, "in.apx", graph);
  if (!error.empty()) {
    fuzz::check_error_shape(error, "in.apx", fuzz::count_lines(text));
    return 0;
  }
  // Every declaration is a line of its own, so n never exceeds the line count.
  FUZZ_CHECK(graph.num_arguments <= fuzz::count_lines(text), "n = %llu from %llu lines",
             static_cast<unsigned long long>(graph.num_arguments),
             static_cast<unsigned long long>(fuzz::count_lines(text)));
  fuzz::check_mirrored(graph.attacks, graph.attackers, graph.num_arguments);
  return 0;
}
