// Where an answer came from, one line on standard error per answer (option
// "-explain"), so standard output stays the answer alone:
//   "c exact: TEXT"        the answer is the exact one of the semantics asked;
//   "c not exact: TEXT"    a shortcut or search that is no proof for the semantics
//                          asked (the answer may still be right);
//   "c approximate: TEXT"  the answer came from norra.
// Also which shell shortcuts are exact for which problem.
#pragma once

#include <cstdint>
#include <string_view>

#include "problem.h"

namespace vash {

enum class Provenance { exact, not_exact, approximate };

// Writes "c exact: " / "c not exact: " / "c approximate: ", `text` and a line
// feed to standard error, after flushing standard output (so the answer line
// comes first when both streams go to one place), then flushes standard error.
void put_explain(Provenance provenance, std::string_view text);
inline void put_explain(bool exact, std::string_view text) {
  put_explain(exact ? Provenance::exact : Provenance::not_exact, text);
}

// The answers that need no search.
enum class Shortcut {
  self_attack,  // the query attacks itself: NO
  unattacked,   // the query has no attacker: YES
  grounded_in,  // the query is IN in the grounded labelling: YES
  grounded_out, // the query is OUT in the grounded labelling: NO
};

// True when the shortcut's answer is the answer of `problem` (a decision
// problem) on every framework. It fails only for stable semantics, where a
// framework may have no stable extension at all (every DC-ST answer NO, every
// DS-ST answer YES), and stage semantics, whose extensions need not be
// admissible: of the four, only "attacks itself: NO" and "unattacked:
// DC-STG YES" hold there.
bool shortcut_exact(Problem problem, Shortcut shortcut);

}  // namespace vash
