// Text forms of the problem catalogue. The table is indexed by the enumerator
// value, so both directions are one lookup (text -> problem is a linear scan
// over 27 short strings; it runs once per process).
#include "problem.h"

#include <array>
#include <string_view>

namespace vash {

namespace {

// codes[v] is the code of problem value v for v in 1..28; index 0 is unused.
constexpr std::array<std::string_view, 29> codes = {
    "",       "DS-GR",  "DC-GR",  "SE-GR",  "EE-GR",  "DS-CO",  "DC-CO",  "SE-CO",
    "EE-CO",  "DS-PR",  "DC-PR",  "SE-PR",  "EE-PR",  "DS-ST",  "DC-ST",  "SE-ST",
    "EE-ST",  "DS-SST", "DC-SST", "SE-SST", "EE-SST", "DS-STG", "DC-STG", "SE-STG",
    "EE-STG", "DS-ID",  "DC-ID",  "SE-ID",  "EE-ID"};

}  // namespace

std::string problem_to_string(Problem p) {
  if (p >= DS_GR && p < EE_ID) return std::string(codes[p]);
  return "EE-ID";
}

Problem string_to_problem(const std::string& text) {
  for (int32_t v = DS_GR; v < EE_ID; ++v)
    if (codes[v] == text) return static_cast<Problem>(v);
  return EE_ID;
}

}  // namespace vash
