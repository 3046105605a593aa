// The catalogue of the 28 computational problems. value = 4 * semantics + task,
// semantics in the order GR, CO, PR, ST, SST, STG, ID (from 0), task in the
// order DS, DC, SE, EE (from 1).
#pragma once

#include <cstdint>
#include <string>

namespace vash {

enum Problem : int32_t {
  NO_PROBLEM = 0,
  DS_GR = 1, DC_GR, SE_GR, EE_GR,
  DS_CO, DC_CO, SE_CO, EE_CO,
  DS_PR, DC_PR, SE_PR, EE_PR,
  DS_ST, DC_ST, SE_ST, EE_ST,
  DS_SST, DC_SST, SE_SST, EE_SST,
  DS_STG, DC_STG, SE_STG, EE_STG,
  DS_ID, DC_ID, SE_ID, EE_ID,
};

// Code of values 1..27; every other value gives "EE-ID".
std::string problem_to_string(Problem p);
// Exact, case-sensitive match against the codes of values 1..27; anything else gives EE_ID.
Problem string_to_problem(const std::string& text);
// Decision problems (task DS or DC) are exactly those that need a query.
inline bool is_decision(Problem p) { return p % 4 == 1 || p % 4 == 2; }
// The credulous class of the dispatch: one extension containing the query answers it.
inline bool is_credulous(Problem p) {
  return p == DC_CO || p == DC_PR || p == DC_ST || p == DC_SST || p == DC_STG;
}

}  // namespace vash
