#include "explain.h"

#include <cstdio>

#include "output.h"

namespace vash {

void put_explain(Provenance provenance, std::string_view text) {
  std::fflush(stdout);
  const char* label = provenance == Provenance::exact       ? "c exact: "
                      : provenance == Provenance::not_exact ? "c not exact: "
                                                            : "c approximate: ";
  std::fputs(answer_prefix().c_str(), stderr);
  std::fputs(label, stderr);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

bool shortcut_exact(Problem p, Shortcut s) {
  const bool stage = p == DC_STG || p == DS_STG;
  switch (s) {
    case Shortcut::self_attack:
      // Conflict-free sets never hold a self-attacker, and complete, preferred,
      // semi-stable and stage extensions always exist; only a framework without
      // a stable extension makes DS-ST YES.
      return p != DS_ST;
    case Shortcut::unattacked:
      // An unattacked argument is in every complete extension, and in some
      // stage one (a conflict-free set with it of maximal range among such sets
      // has maximal range overall, since no set without it covers it), but not
      // in every stage one.
      return p != DC_ST && p != DS_STG;
    case Shortcut::grounded_in:
      return p != DC_ST && !stage;
    case Shortcut::grounded_out:
      return p != DS_ST && !stage;
  }
  return false;
}

}  // namespace vash
