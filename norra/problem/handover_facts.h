// What vash-orvix knew when it handed a query over: the text of
// --handover-facts, a comma-separated list of key=value pairs, e.g.
//   route=exact,budget=steps,steps=37,query=stopped,attackers=skipped
// Keys (each at most once; route, budget and steps are required):
//   route      credulous | skeptical | depth | exact  (the route that gave up)
//   budget     steps | time | both | none             (what bounded it)
//   steps      decimal count of search steps it spent
//   query      skipped | found | refuted | stopped    (the query's own admissible search)
//   attackers  skipped | found | refuted | stopped    (the searches of the query's attackers)
//   phase      none | region | admissible | attacker | stable | range | ideal | counterexample
//              (the exact engine's phase the budget stopped; none, the default: it never ran)
//   stable     unknown | found | none                 (stable extensions: a found one, none exist)
//   admissible unknown | found                        (an admissible set holding the query was found)
//   defence    skipped | found | refuted | stopped    (the searches of the arguments attacking the
//              admissible set found for the query: refuted proves the query in the ideal extension)
// "found" means an admissible set holding the query (or an attacker of it)
// was found; "refuted" that the search ended with none; "stopped" that the
// budget ended it first; "skipped" (the default) that it was not run. The
// engine's three keys come with route=exact; their defaults (none, unknown,
// unknown) keep the texts of the other routes as they were. defence comes
// only where the skeptical route checked it (its query found, every attacker
// refuted, and the problem one it can prove: DC-ID, DS-ID, DS-PR, DS-SST,
// DS-ST).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class HandoverRoute : uint8_t { credulous, skeptical, depth, exact };
enum class HandoverBudget : uint8_t { steps, time, both, none };
enum class SearchOutcome : uint8_t { skipped, found, refuted, stopped };
enum class EnginePhase : uint8_t { none, region, admissible, attacker, stable, range, ideal, counterexample };
enum class StableKnown : uint8_t { unknown, found, none };
enum class AdmissibleKnown : uint8_t { unknown, found };

// The validated facts of one hand-over.
struct HandoverFacts {
  HandoverRoute route = HandoverRoute::credulous;   // the route that gave up
  HandoverBudget budget = HandoverBudget::steps;    // the bound it ran under
  uint64_t steps = 0;                               // search steps it spent
  SearchOutcome query = SearchOutcome::skipped;     // the query's own admissible search
  SearchOutcome attackers = SearchOutcome::skipped; // the attackers' admissible searches
  EnginePhase phase = EnginePhase::none;            // the exact engine's phase that gave up
  StableKnown stable = StableKnown::unknown;        // what the engine knew of stable extensions
  AdmissibleKnown admissible = AdmissibleKnown::unknown;  // whether the query was found in an admissible set
  SearchOutcome defence = SearchOutcome::skipped;   // the searches of the attackers of the query's admissible set
};

// Reads `text` into `facts`. Returns the reason it is not a valid facts text
// (an unknown key or value, a repeated key, a missing required key, a pair
// without "="), naming the offending piece; nothing on success.
std::optional<std::string> parse_handover_facts(std::string_view text, HandoverFacts& facts);

// The words of each value, for messages and for matching the rule table.
std::string_view route_word(HandoverRoute route);
std::string_view budget_word(HandoverBudget budget);
std::string_view outcome_word(SearchOutcome outcome);
std::string_view phase_word(EnginePhase phase);
std::string_view stable_word(StableKnown stable);
std::string_view admissible_word(AdmissibleKnown admissible);
