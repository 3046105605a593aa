// What a `norra` run is asked: the problem as a task and a semantics, the
// query, and the run description built from the command line. The command
// line fills these in; the grounded step and the networks read them, and the
// model table derives each row's problem from its code with parse_problem.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// DS = Skeptical, DC = Credulous.
enum class TaskKind : uint8_t { Skeptical = 0, Credulous = 1 };
// CO, ST, SST, ID, PR. Models are found by comparing these values, never by
// their numbers.
enum class Semantics : uint8_t { Complete = 0, Stable = 1, SemiStable = 2, Ideal = 4, Preferred = 5 };

// The validated description of one run.
struct RunConfig {
  std::string task_text;  // the -p text exactly as typed
  std::string argument;   // the -a text: a name (apx, tgf) or a 1-based number, resolved once the file is read
  bool verbose = false;   // -v: write the timing fields before the answer
  TaskKind task_kind = TaskKind::Skeptical;   // DS or DC, from the first piece of -p
  Semantics semantics = Semantics::Complete;  // from the second piece of -p; never 3
};

// Outcome of reading a problem code such as "DS-PR".
enum class ProblemCheck : uint8_t {
  Ok,            // both pieces known; kind and semantics are set
  NoDash,        // empty, or no "-" at all
  BadTask,       // first piece not "DC" or "DS" (case-sensitive)
  BadSemantics,  // second piece not "CO", "ST", "SST", "ID" or "PR"
};

// Splits `text` at its first "-" into the task and the semantics; anything
// after the semantics makes it a semantics fault ("DC-CO-X", "DS-PR-junk"),
// as vash-orvix refuses such a code. The task piece is judged first, so
// a text wrong in both pieces is a task fault. On anything but Ok, kind and
// semantics may be changed. constexpr so the model table can derive each
// row's task and semantics from its problem code while compiling.
constexpr ProblemCheck parse_problem(std::string_view text, TaskKind& kind, Semantics& semantics) {
  const size_t dash = text.find('-');
  if (text.empty() || dash == std::string_view::npos) return ProblemCheck::NoDash;
  const std::string_view task = text.substr(0, dash);
  const std::string_view second = text.substr(dash + 1);
  if (task == "DC") {
    kind = TaskKind::Credulous;
  } else if (task == "DS") {
    kind = TaskKind::Skeptical;
  } else {
    return ProblemCheck::BadTask;
  }
  if (second == "CO") {
    semantics = Semantics::Complete;
  } else if (second == "ST") {
    semantics = Semantics::Stable;
  } else if (second == "SST") {
    semantics = Semantics::SemiStable;
  } else if (second == "ID") {
    semantics = Semantics::Ideal;
  } else if (second == "PR") {
    semantics = Semantics::Preferred;
  } else {
    return ProblemCheck::BadSemantics;
  }
  return ProblemCheck::Ok;
}
