// Extension answers. The budget is the one of the exact route (run_clock.h,
// sound_route.h), without norra's share: nothing is handed over here.
#include "extension_route.h"

#include <cstdio>
#include <string>
#include <vector>

#include "exact/extensions.h"
#include "known_answers.h"
#include "run_clock.h"
#include "shell/certificate.h"
#include "shell/explain.h"
#include "shell/output.h"
#include "sound_route.h"

namespace vash {

namespace {

// Prints answers of the exact engine: an extension as such, or a verdict on one query together
// with the set that shows it. read_exact_settings prepares the SearchSettings, from which
// solve_extension and solve_certified derive the budget they hand to the engine with the grounded
// labelling. A search that stays undecided ends the run through out_of_budget. remember_witness
// and answer_known share the known_answers() store, so that a set found for one query can settle a
// later one without a search.
ExactSemantics semantics_of(Problem p) {
  switch (p) {
    case DS_CO: case DC_CO: case SE_CO: return ExactSemantics::complete;
    case DS_PR: case DC_PR: case SE_PR: return ExactSemantics::preferred;
    case DS_ST: case DC_ST: case SE_ST: return ExactSemantics::stable;
    case DS_SST: case DC_SST: case SE_SST: return ExactSemantics::semi_stable;
    case DS_STG: case DC_STG: case SE_STG: return ExactSemantics::stage;
    // The ideal problems land here, as would a problem added without a case of its own.
    default: return ExactSemantics::ideal;
  }
}

const char* semantics_name(ExactSemantics s) {
  switch (s) {
    case ExactSemantics::complete: return "complete";
    case ExactSemantics::preferred: return "preferred";
    case ExactSemantics::stable: return "stable";
    case ExactSemantics::semi_stable: return "semi-stable";
    case ExactSemantics::stage: return "stage";
    case ExactSemantics::ideal: return "ideal";
  }
  return "";
}

GroundedLabels labels_of(const Labeling& grounded) {
  return GroundedLabels{grounded.in_bits, grounded.out_bits, grounded.open_attackers};
}

ExactBudget budget_of(const SearchSettings& s) {
  return sound_budget(s, run_deadline(s.time_limit_given, s.time_limit));
}

[[noreturn]] void out_of_budget(bool exact_form) {
  // Flushed first so that answers already printed come out ahead of the message on stderr.
  std::fflush(stdout);
  std::fputs(exact_form ? "vash-orvix: no exact answer within the budget\n" : "vash-orvix: no answer within the budget\n",
             stderr);
  end_run(1);
}

}  // namespace

std::string read_exact_settings(const Options& options, int32_t num_arguments, SearchSettings& s) {
  Options exact = options;
  // Scaled as with -sound; the value of -sound itself is checked by the first read.
  if (std::string err = read_search_settings(options, num_arguments, s); !err.empty()) return err;
  // Changes only the local copy; the caller's options keep the value they were given.
  exact["-sound"].assign(1, '1');
  const bool sound = s.sound;
  std::string err = read_search_settings(exact, num_arguments, s);
  // The second read saw -sound as 1, so the flag from the first read is put back, even if the
  // second read reports an error.
  s.sound = sound;
  return err;
}

bool unbudgeted(const Options& options, int32_t num_arguments) {
  SearchSettings s;
  // Settings that cannot be read count as budgeted, so the result is false.
  if (!read_search_settings(options, num_arguments, s).empty()) return false;
  return s.step_limit == -1 && !s.time_limit_given;
}

void solve_extension(Problem problem, const Af& af, const Labeling& grounded, const SearchSettings& s, bool cert) {
  const ExactSemantics semantics = semantics_of(problem);
  const ExtensionResult e = find_extension(af, labels_of(grounded), semantics, budget_of(s));
  if (e.status == ExtensionStatus::unknown) out_of_budget(cert);
  // Of these semantics only stable can lack an extension on a finite framework, which is why the
  // explanation is a fixed text.
  if (e.status == ExtensionStatus::none) {
    put_answer("NO");
    if (s.explain) put_explain(Provenance::exact, "no stable extension");
    return;
  }
  put_answer(cert ? witness_text(af, e.set) : extension_text(af, e.set));
  if (s.explain) put_explain(Provenance::exact, std::string(semantics_name(semantics)) + " extension of the exact engine");
}

// Returns false with nothing printed when no stored set settles the query, so the caller can go on
// to search.
bool answer_known(Problem problem, const Af& af, int32_t query, const SearchSettings& s, bool cert) {
  const std::vector<int32_t>* set = known_answers().settling(query);
  if (set == nullptr) return false;
  // Relies on the numbering of Problem: credulous problems leave remainder 2, as 6 % 4 does. A
  // stored set can only show a credulous YES by containing the query or a sceptical NO by leaving
  // it out.
  const bool credulous = problem % 4 == 2;
  put_answer(credulous ? "YES" : "NO");
  if (cert) put_line(witness_text(af, *set));
  if (s.explain) {
    std::string why = "set ";
    why.append(extension_text(af, *set)).append(" found for an earlier query ");
    why.append(credulous ? "contains " : "leaves out ");
    af.append_name(why, query);
    put_explain(Provenance::exact, why);
  }
  return true;
}

void remember_witness(Problem problem, const Af& af, const std::vector<int32_t>& witness, bool yes, bool extension) {
  const bool credulous = problem % 4 == 2;
  // A credulous witness holds only credulously accepted arguments (an
  // admissible set for complete and preferred, an extension otherwise); the
  // ideal witness of the engine is only part of the ideal extension.
  if (credulous && yes && (problem != DC_ID || extension)) known_answers().record(af.num_arguments, witness, true);
  // A sceptical NO needs a full extension: an admissible set may leave out an argument that each
  // extension around it contains, as the empty set does.
  if (!credulous && !yes && extension) known_answers().record(af.num_arguments, witness, false);
}

void solve_certified(Problem problem, const Af& af, const Labeling& grounded, int32_t query, const SearchSettings& s,
                     bool reuse) {
  if (reuse && answer_known(problem, af, query, s, true)) return;
  const ExactSemantics semantics = semantics_of(problem);
  const bool credulous = problem % 4 == 2;
  const CertifiedAnswer a = decide_certified(af, labels_of(grounded), query, semantics, credulous, budget_of(s));
  // out_of_budget does not return, so below this line a verdict other than yes means no.
  if (a.verdict == Verdict::unknown) out_of_budget(true);
  const bool yes = a.verdict == Verdict::yes;
  put_answer(yes ? "YES" : "NO");
  if (a.has_witness) put_line(witness_text(af, a.witness));
  // The final true marks the witness as a full extension, so sets from DC_ID and from sceptical NO
  // answers are stored as well.
  if (reuse && a.has_witness) remember_witness(problem, af, a.witness, yes, true);
  if (!s.explain) return;
  std::string name;
  af.append_name(name, query);
  const std::string sem = semantics_name(semantics);
  std::string why;
  if (a.has_witness) {
    why.append(sem).append(" extension ").append(extension_text(af, a.witness));
    why.append(yes ? " contains " : " leaves out ");
  } else if (semantics == ExactSemantics::ideal) {
    why.append(yes ? "the ideal extension contains " : "the ideal extension leaves out ");
  } else {
    // Without a set to show, the reason speaks of all extensions: "every stable extension contains
    // a" for yes, "no stable extension contains a" for no.
    why.append(yes ? "every " : "no ").append(sem).append(" extension contains ");
  }
  why.append(name);
  put_explain(Provenance::exact, why);
}

}  // namespace vash
