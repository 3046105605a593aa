#include "solve.h"

namespace vash {

// Placeholder until the search exists: answers nothing.
int solve(Problem, Options&, Af&, Labeling&, int32_t) { return 0; }

}  // namespace vash
