// Shell answers. The count tests come first because they need no labelling:
// a self-attacking query is never in an admissible set (except for DS-ST, where
// a framework without stable extensions accepts everything skeptically), an
// unattacked query is in the grounded extension, and a framework in which every
// argument is attacked has the empty grounded extension. Cost: O(N + attacks)
// for the labelling, nothing else.
//
// With "-sound 1" a shortcut is taken only where its answer is exact for the
// semantics asked (shortcut_exact); every other decision query goes on to the
// callback, which asks the exact engine. With "-sound 0" the shortcuts are
// taken as they always were, and "-explain 1" says which of them were exact.
#include "answers.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "certificate.h"
#include "core/grounded.h"
#include "explain.h"
#include "int_option.h"
#include "output.h"
#include "search/labeling.h"

namespace vash {

namespace {

bool is_grounded_answer(Problem p) { return p == SE_GR || p == SE_CO; }

// The shortcuts that "-sound 0" takes, whether exact or not.
bool taken_when_unsound(Problem p, Shortcut s) {
  switch (s) {
    case Shortcut::self_attack:
      return p != DS_ST;
    case Shortcut::unattacked:
      return p != DC_ST;
    case Shortcut::grounded_in:
    case Shortcut::grounded_out:
      return p != DS_ST && p != DC_ST;  // the callback answers these two
  }
  return false;
}

const char* shortcut_text(Shortcut s) {
  switch (s) {
    case Shortcut::self_attack:
      return "query attacks itself";
    case Shortcut::unattacked:
      return "query is unattacked";
    default:
      return "grounded labelling";
  }
}

// One answer of the shell and, when asked, where it came from.
void answer(const AnswerFlags& flags, const std::string& line, bool exact, const char* why) {
  put_answer(line);
  if (flags.explain) put_explain(exact, why);
}

std::vector<int32_t> in_set(const Labeling& labels, int32_t n) {
  std::vector<int32_t> set;
  for (int32_t a = 0; a < n; ++a)
    if (labels.is_in(a)) set.push_back(a);
  return set;
}

// The grounded problems in the certificate form: the grounded extension is the
// witness of a DC-GR YES and of a DS-GR or DS-CO NO (the least complete
// extension leaves the query out), and the answer of SE-GR and SE-CO.
void answer_grounded_certified(const AnswerFlags& flags, Problem problem, const Af& af, const Labeling& grounded,
                               int32_t query) {
  const std::string witness = witness_text(af, in_set(grounded, af.num_arguments));
  if (!is_decision(problem)) {
    answer(flags, witness, true, "grounded labelling");
    return;
  }
  const bool yes = grounded.is_in(query);
  put_answer(yes ? "YES" : "NO");
  if (yes == (problem == DC_GR)) put_line(witness);
  if (flags.explain) put_explain(true, "grounded labelling");
}

// Answers with the shortcut when it may be taken; false leaves the query open.
bool take(const AnswerFlags& flags, Problem p, Shortcut s) {
  const bool exact = shortcut_exact(p, s);
  if (!(flags.sound ? exact : taken_when_unsound(p, s))) return false;
  const bool yes = s == Shortcut::unattacked || s == Shortcut::grounded_in;
  answer(flags, yes ? "YES" : "NO", exact, shortcut_text(s));
  return true;
}

// The grounded verdict of a decision query, when it may be taken.
bool take_grounded(const AnswerFlags& flags, Problem p, const Labeling& grounded, int32_t query) {
  if (grounded.is_in(query)) return take(flags, p, Shortcut::grounded_in);
  if (grounded.is_out(query)) return take(flags, p, Shortcut::grounded_out);
  return false;
}

// The grounded labelling: `given`, or one computed into `computed`.
Labeling& grounded_of(const Af& af, Labeling* given, std::optional<Labeling>& computed) {
  if (given) return *given;
  computed.emplace(af, grounded_labelling(af));
  return *computed;
}

}  // namespace

int answer_from_shell(const Solver& solver, Problem problem, Options& options, Af& af, int32_t query,
                      Labeling* given) {
  AnswerFlags flags;
  bool cert = false;
  std::string error = read_answer_flags(options, flags);
  if (error.empty()) error = read_cert_flag(options, cert);
  if (!error.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "vash-orvix: %s\n", error.c_str());
    return 1;
  }
  // Without any budget every answer is exact, so only exact shortcuts are taken.
  if (cert || (solver.unbudgeted && solver.unbudgeted(options, af.num_arguments))) flags.sound = true;
  const bool decision = is_decision(problem);
  std::optional<Labeling> computed;
  const bool grounded_problem = problem == DS_GR || problem == DC_GR || problem == DS_CO || problem == SE_GR ||
                                problem == SE_CO;
  if (cert && !grounded_problem && problem != EE_GR) {
    // Every other certificate names an extension the engine builds.
    solver.solve_function(problem, options, af, grounded_of(af, given, computed), query);
    return 0;
  }
  if (cert) {
    answer_grounded_certified(flags, problem, af, grounded_of(af, given, computed), query);
    return 0;
  }
  if (decision && af.self_attacking.test(query) && take(flags, problem, Shortcut::self_attack)) return 0;
  if (af.num_arguments > af.num_attacked) {
    if (decision && af.num_attackers[query] == 0 && take(flags, problem, Shortcut::unattacked)) return 0;
  } else {
    if (is_grounded_answer(problem)) {
      answer(flags, "[]", true, "grounded labelling");
      return 0;
    }
    if (problem == DS_GR || problem == DC_GR || problem == DS_CO) {
      answer(flags, "NO", true, "grounded labelling");
      return 0;
    }
    if (problem == EE_GR) {
      answer(flags, "[[]]", true, "grounded labelling");
      return 0;
    }
  }

  Labeling& grounded = grounded_of(af, given, computed);
  // Skeptical acceptance under complete semantics is membership of the grounded
  // extension (the least complete extension), so DS-CO is settled here like the
  // grounded problems; handing an undecided query on would yield a notice or no
  // answer at all (norra has no network for it), never the exact "NO".
  if (problem == DS_GR || problem == DC_GR || problem == DS_CO) {
    answer(flags, grounded.is_in(query) ? "YES" : "NO", true, "grounded labelling");
  } else if (is_grounded_answer(problem)) {
    std::string line;
    grounded.print(line);
    answer(flags, line, true, "grounded labelling");
  } else if (problem == EE_GR) {
    std::string line = "[";
    grounded.print(line);
    line += ']';
    answer(flags, line, true, "grounded labelling");
  } else if (!(decision && take_grounded(flags, problem, grounded, query))) {
    solver.solve_function(problem, options, af, grounded, query);
  }
  return 0;
}

}  // namespace vash
