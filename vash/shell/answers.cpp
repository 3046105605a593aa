// Shell answers. The count tests come first because they need no labelling:
// a self-attacking query is never in an admissible set (except for DS-ST, where
// a framework without stable extensions accepts everything skeptically), an
// unattacked query is in the grounded extension, and a framework in which every
// argument is attacked has the empty grounded extension. Cost: O(N + attacks)
// for the labelling, nothing else.
#include "answers.h"

#include <string>

#include "core/grounded.h"
#include "output.h"
#include "search/labeling.h"

namespace vash {

namespace {

bool is_grounded_answer(Problem p) { return p == SE_GR || p == SE_CO; }

}  // namespace

int answer_from_shell(const Solver& solver, Problem problem, Options& options, Af& af, int32_t query) {
  const bool decision = is_decision(problem);
  if (decision && problem != DS_ST && af.self_attacking.test(query)) {
    put_line("NO");
    return 0;
  }
  if (af.num_arguments > af.num_attacked) {
    if (decision && problem != DC_ST && af.num_attackers[query] == 0) {
      put_line("YES");
      return 0;
    }
  } else {
    if (is_grounded_answer(problem)) {
      put_line("[]");
      return 0;
    }
    if (problem == DS_GR || problem == DC_GR || problem == DS_CO) {
      put_line("NO");
      return 0;
    }
    if (problem == EE_GR) {
      put_line("[[]]");
      return 0;
    }
  }

  Labeling grounded(af, grounded_labelling(af));
  // Skeptical acceptance under complete semantics is membership of the grounded
  // extension (the least complete extension), so DS-CO is settled here like the
  // grounded problems; handing an undecided query on would yield a notice or no
  // answer at all (norra has no network for it), never the exact "NO".
  if (problem == DS_GR || problem == DC_GR || problem == DS_CO) {
    put_line(grounded.is_in(query) ? "YES" : "NO");
  } else if (is_grounded_answer(problem)) {
    std::string line;
    grounded.print(line);
    put_line(line);
  } else if (problem == EE_GR) {
    std::string line = "[";
    grounded.print(line);
    line += ']';
    put_line(line);
  } else if (problem == DS_ST || problem == DC_ST) {
    solver.solve_function(problem, options, af, grounded, query);
  } else if (decision && grounded.is_in(query)) {
    put_line("YES");
  } else if (decision && grounded.is_out(query)) {
    put_line("NO");
  } else {
    solver.solve_function(problem, options, af, grounded, query);
  }
  return 0;
}

}  // namespace vash
