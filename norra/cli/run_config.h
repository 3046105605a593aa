// The validated description of one `norra` run. The numeric values of TaskKind
// and Semantics are shared with the classifier, which selects its model by them.
#pragma once

#include <cstdint>
#include <string>

// DS = Skeptical, DC = Credulous.
enum class TaskKind : uint8_t { Skeptical = 0, Credulous = 1 };
// CO, ST, SST, ID, PR; the value 3 is never produced.
enum class Semantics : uint8_t { Complete = 0, Stable = 1, SemiStable = 2, Ideal = 4, Preferred = 5 };

struct RunConfig {
  std::string task_text;  // the -p text exactly as typed
  uint64_t query = 0;     // 0-based query index: the -a number minus one, wrapping (0 -> UINT64_MAX)
  bool verbose = false;   // -v: write the timing fields before the answer
  TaskKind task_kind = TaskKind::Skeptical;   // DS or DC, from the first piece of -p
  Semantics semantics = Semantics::Complete;  // from the second piece of -p; never 3
};
