// The search dispatch: answers the decision queries that the shell leaves open.
#pragma once

#include <cstdint>

#include "dispatch/handover.h"
#include "dispatch/search_settings.h"
#include "search/acceptance.h"
#include "search/argument_compare.h"
#include "shell/solver.h"

namespace vash {

// Reads the search settings from `options`, runs the budgeted search or the
// depth-bounded check, and hands the query to `norra` when the search cannot
// decide (budget spent, or the depth-bounded check stopped by the run's
// clock). With -time-limit every search stops at the run's deadline less
// norra's estimated time (run_clock.h), and none runs when that estimate does
// not fit in what is left. Writes the answer (or passes the child's on).
// Without any budget every problem is decided exactly (the engine, or for
// DC-CO and DC-PR the unbounded admissibility search); the SE tasks and the
// -cert form go to extension_route.h. Ends the process itself for a failed
// option conversion (status 1), a child process that cannot be created
// (status 1), a budget too short for norra (status 1) and a hand-over that
// yields no answer (status 1, the reason on standard error).
// `query` is 0-based and not IN or OUT in `grounded` except for DS-ST and DC-ST
// (with -sound, wherever that shortcut is not exact for the semantics asked).
// With -sound every query goes to the exact engine (which never changes `af`
// or `grounded`). Otherwise the credulous routes extend `grounded` itself and
// the skeptical ones use copies.
// Always returns 0.
int solve(Problem problem, Options& options, Af& af, Labeling& grounded, int32_t query);

// The skeptical route of the budgeted search (search mode 0). True when it
// refutes `query` ("NO"): the query's own search refutes it, or the search of
// one of its attackers accepts that attacker. False when the approximate
// solver must answer. The query's search gets half the step budget; the
// attackers' searches, each from `grounded` again and in the order of
// af.attackers[query] after the query's search, share the rest equally, so
// with a step limit L >= 0 all of them together make at most L iterations.
// Time: with settings.time_limit_given, S / 2 whole seconds for the query's
// search and (S - elapsed) / k whole seconds for each attacker's; otherwise
// half the time until `stop_at` for the query's search and, for each
// attacker's, an equal share of the time still left when it starts. None runs
// past `stop_at`. With `facts`, sets its query outcome (the query's search)
// and attackers outcome (found when one attacker was accepted, else stopped
// when any search was stopped, else refuted; skipped when the query's search
// refuted it). With `defence` and `facts`, when the query's search found an
// admissible set and every attacker was refuted, also searches the arguments
// attacking that set, with the steps the searches above left (so all of them
// together still make at most L iterations) and until `stop_at`, and sets
// the facts' defence outcome: refuted proves the query in the ideal
// extension, hence skeptically accepted under preferred, semi-stable and
// stable semantics (not stage: a stage extension need not be admissible).
// Adds the iterations of every search to `stats` when given. Cost: one copy
// of `grounded`, then what the searches touch (no per-attacker work of size N).
bool skeptical_refutes(Af& af, const Labeling& grounded, int32_t query, const SearchSettings& settings,
                       const ArgumentCompare& sort_compare, const ArgumentCompare& queue_compare,
                       SearchStats* stats = nullptr, SearchClock::time_point stop_at = kNoStop,
                       RouteFacts* facts = nullptr, bool defence = false);

// The problems whose query a refuted defence (see skeptical_refutes) proves
// accepted: DC-ID, DS-ID, DS-PR, DS-SST and DS-ST.
bool defence_proves(Problem problem);

}  // namespace vash
