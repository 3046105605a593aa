// The routes that answer with extensions of the semantics asked: the SE tasks
// the engine decides (preferred, stable, semi-stable, stage, ideal) and the
// certificate form of every decision ("-cert 1"), which is exact or nothing:
// no query goes to norra, a budget that runs out ends the run with status 1.
#pragma once

#include <cstdint>
#include <vector>

#include "dispatch/search_settings.h"
#include "search/labeling.h"
#include "shell/solver.h"

namespace vash {

// The settings of the exact routes: as read_search_settings with the step
// budget scaled as for -sound whatever -mode says. "" or the first error.
std::string read_exact_settings(const Options& options, int32_t num_arguments, SearchSettings& settings);

// True when the run has no budget at all (no step budget after scaling, no
// -time-limit): every decision answer is then the exact one. A value that
// does not convert counts as a budget (the dispatch reports it).
bool unbudgeted(const Options& options, int32_t num_arguments);

// Prints one extension of `problem`'s semantics ("[a,b]", or with `cert`
// "w a b"; SE-ST without a stable extension: "NO"). A budget that runs out
// first ends the run with status 1 and a line on standard error.
void solve_extension(Problem problem, const Af& af, const Labeling& grounded, const SearchSettings& settings,
                     bool cert);

// Prints the exact answer of the decision `problem` for the 0-based `query`
// and, after a credulous YES or a skeptical NO, the line "w ..." naming an
// extension of the semantics that proves it. A budget that runs out first
// ends the run with status 1, nothing on standard output.
// With `reuse` (a -queries run) an answer an earlier query's extension
// settles is given from it, and each new witness is kept for later queries.
void solve_certified(Problem problem, const Af& af, const Labeling& grounded, int32_t query,
                     const SearchSettings& settings, bool reuse = false);

// With a -queries run's table of known answers (known_answers.h): answers
// `query` from an earlier query's set when one settles it (the certificate
// line too with `cert`); true when it did.
bool answer_known(Problem problem, const Af& af, int32_t query, const SearchSettings& settings, bool cert);
// Keeps `witness` of an exact answer (`yes` or not) of `problem` for later
// queries where it settles them: members of a credulous YES witness, the
// non-members of a skeptical NO witness that is an extension (`extension`).
void remember_witness(Problem problem, const Af& af, const std::vector<int32_t>& witness, bool yes, bool extension);

}  // namespace vash
