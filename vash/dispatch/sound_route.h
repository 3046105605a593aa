// The route of "-sound 1": every decision query the shell leaves open goes to
// the exact engine, under one budget for all its searches; only a query the
// engine cannot settle within it is handed to norra.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "dispatch/handover.h"
#include "dispatch/search_settings.h"
#include "exact/exact.h"
#include "search/labeling.h"

namespace vash {

// What the exact engine made of one query, ready for the dispatch to print.
struct SoundAnswer {
  Verdict verdict = Verdict::unknown;  // yes / no: the exact answer; unknown: hand over
  std::string explain;                 // text after "c exact: ", names filled in (yes / no only)
  std::vector<int32_t> witness;        // the engine's witness set, 0-based, ascending (may be empty)
  int64_t steps = 0;                   // steps the engine spent
  ExactProgress progress;              // unknown only: where the engine stopped and what it knew
  Problem handover = NO_PROBLEM;       // the problem handed over: DC-PR as DC-CO (hand_over then asks DS-ID as
                                       // DC-ID and the stage problems as semi-stable)
  ChildOutput output = ChildOutput::direct;  // credulous problems direct, the rest captured, as without -sound
};

// The budget of one query: steps from the scaled "-limit" (-1: none; any other
// negative value: none at all, so the engine stops at once) and, with
// "-time-limit S", `deadline`: the run's deadline less what norra is estimated
// to need (run_clock.h). Both given: whichever comes first. Neither: unbounded.
ExactBudget sound_budget(const SearchSettings& settings, std::chrono::steady_clock::time_point deadline);

// The hand-over of `problem` without asking the engine: verdict unknown,
// steps 0, the problem and output route a hand-over takes.
SoundAnswer undecided_sound(Problem problem);

// Decides `problem` (a decision problem) for the 0-based `query` with the
// engine: DC-PR as complete credulous acceptance (the same question), DS-ID as
// DC-ID (the ideal extension is unique). `grounded` is the grounded labelling.
SoundAnswer decide_sound(Problem problem, const Af& af, const Labeling& grounded, int32_t query,
                         const ExactBudget& budget);

// The engine's explanation with {W} replaced by `witness` written like an
// extension ("[a,b]", the file's names) and {Q} by the query's name.
std::string fill_explain(const Af& af, const std::string& text, const std::vector<int32_t>& witness,
                         int32_t query);

}  // namespace vash
