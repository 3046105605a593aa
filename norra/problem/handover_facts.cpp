/*
 * Parses the comma-separated key=value text of --handover-facts into a HandoverFacts and turns its
 * enum values back into words. The same word tables serve both directions: store casts a word's
 * position to the enum, and the word functions index the table with the enum value.
 * parse_handover_facts resets the facts, then checks and stores pair by pair up to the first
 * error, so the facts may be partly filled when a message is returned.
 */
#include "problem/handover_facts.h"

#include <array>

#include "parser/text.h"

namespace {

// The position of a word is cast to the enum, so the order here must follow the enumerators of
// HandoverRoute; the same holds for each value table below and its enum.
constexpr std::array<std::string_view, 4> kRoutes = {"credulous", "skeptical", "depth", "exact"};
constexpr std::array<std::string_view, 4> kBudgets = {"steps", "time", "both", "none"};
constexpr std::array<std::string_view, 4> kOutcomes = {"skipped", "found", "refuted", "stopped"};
constexpr std::array<std::string_view, 8> kPhases = {"none",  "region", "admissible", "attacker",
                                                     "stable", "range",  "ideal",      "counterexample"};
constexpr std::array<std::string_view, 3> kStable = {"unknown", "found", "none"};
constexpr std::array<std::string_view, 2> kAdmissible = {"unknown", "found"};
// A key's position is its case number in store, and the first three are the required keys, so
// reordering this table means changing store and the final check of parse_handover_facts too.
constexpr std::array<std::string_view, 9> kKeys = {"route",  "budget", "steps",      "query",  "attackers",
                                                   "phase", "stable", "admissible", "defence"};

// The index of `word` in `words`, or -1.
template <size_t N>
int index_of(const std::array<std::string_view, N>& words, std::string_view word) {
  for (size_t i = 0; i < N; ++i) {
    if (words[i] == word) return static_cast<int>(i);
  }
  return -1;
}

// Joins the words for a message: the three words of kStable give "unknown, found or none".
template <size_t N>
std::string one_of(const std::array<std::string_view, N>& words) {
  std::string out;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) out += i + 1 == N ? " or " : ", ";
    out += words[i];
  }
  return out;
}

// Stores `value` under key number `key`; the reason when it is not a value of that key.
std::optional<std::string> store(int key, std::string_view value, HandoverFacts& facts) {
  const std::string bad = "--handover-facts: " + std::string(kKeys[static_cast<size_t>(key)]) + "='" +
                          std::string(value) + "' is not ";
  int k = -1;
  switch (key) {
    case 0:
      if ((k = index_of(kRoutes, value)) < 0) return bad + one_of(kRoutes);
      facts.route = static_cast<HandoverRoute>(k);
      break;
    case 1:
      if ((k = index_of(kBudgets, value)) < 0) return bad + one_of(kBudgets);
      facts.budget = static_cast<HandoverBudget>(k);
      break;
    case 2: {
      const std::optional<uint64_t> n = parse_unsigned(value, UINT64_MAX);
      // An empty value already fails parse_unsigned, so value[0] is read only when there is a
      // character.
      if (!n || value[0] == '+') return bad + "an unsigned decimal number";
      facts.steps = *n;
      break;
    }
    case 3:
    case 4:
    case 8:
      // These three keys share one vocabulary; the key number then picks the field that receives
      // the outcome.
      if ((k = index_of(kOutcomes, value)) < 0) return bad + one_of(kOutcomes);
      (key == 3 ? facts.query : key == 4 ? facts.attackers : facts.defence) = static_cast<SearchOutcome>(k);
      break;
    case 5:
      if ((k = index_of(kPhases, value)) < 0) return bad + one_of(kPhases);
      facts.phase = static_cast<EnginePhase>(k);
      break;
    case 6:
      if ((k = index_of(kStable, value)) < 0) return bad + one_of(kStable);
      facts.stable = static_cast<StableKnown>(k);
      break;
    case 7:
      if ((k = index_of(kAdmissible, value)) < 0) return bad + one_of(kAdmissible);
      facts.admissible = static_cast<AdmissibleKnown>(k);
      break;
    default:
      break;  // index_of(kKeys) gives no other key
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_handover_facts(std::string_view text, HandoverFacts& facts) {
  facts = HandoverFacts{};
  // One flag for each key, used both to refuse a repeated key and to find a missing required one.
  std::array<bool, kKeys.size()> seen{};
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string_view pair = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    // Only the first '=' splits the pair; a later one stays in the value, so "steps=1=2" is
    // refused as a number.
    const size_t eq = pair.find('=');
    // Empty text and a trailing comma both end up here, since each leaves an empty pair without
    // '='.
    if (eq == std::string_view::npos) {
      return "--handover-facts: '" + std::string(pair) + "' is not a key=value pair";
    }
    const std::string_view key = pair.substr(0, eq);
    const int k = index_of(kKeys, key);
    if (k < 0) return "--handover-facts: unknown key '" + std::string(key) + "' (keys: " + one_of(kKeys) + ")";
    if (seen[static_cast<size_t>(k)]) return "--handover-facts: key '" + std::string(key) + "' given twice";
    seen[static_cast<size_t>(k)] = true;
    if (auto err = store(k, pair.substr(eq + 1), facts)) return err;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Covers route, budget and steps; the other keys may be absent and then keep what
  // HandoverFacts{} gave them.
  for (size_t k = 0; k < 3; ++k) {
    if (!seen[k]) return "--handover-facts: the key '" + std::string(kKeys[k]) + "' is required";
  }
  return std::nullopt;
}

// The enum value is used as an index without a bounds check, so it must lie within the table. The
// returned view points at a string literal and stays valid for the whole run.
std::string_view route_word(HandoverRoute route) { return kRoutes[static_cast<size_t>(route)]; }
std::string_view budget_word(HandoverBudget budget) { return kBudgets[static_cast<size_t>(budget)]; }
std::string_view outcome_word(SearchOutcome outcome) { return kOutcomes[static_cast<size_t>(outcome)]; }
std::string_view phase_word(EnginePhase phase) { return kPhases[static_cast<size_t>(phase)]; }
std::string_view stable_word(StableKnown stable) { return kStable[static_cast<size_t>(stable)]; }
std::string_view admissible_word(AdmissibleKnown admissible) { return kAdmissible[static_cast<size_t>(admissible)]; }
