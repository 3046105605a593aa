// How many grounded-undecided queries the -sound route settles without norra,
// per problem, on random frameworks of 2..N arguments (sparse to dense,
// self-attacks included), at the step budget of "-limit L" (trunc(L * sqrt(n))).
// Queries the shell answers (self-attacking, unattacked, IN or OUT in the
// grounded labelling) are not counted. Also the median and largest number of
// steps spent on a settled query.
//
//   sound_settled [L=50] [frameworks=4000] [max_arguments=11] [seed=1]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/af.h"
#include "core/grounded.h"
#include "dispatch/search_settings.h"
#include "dispatch/sound_route.h"
#include "search/labeling.h"

namespace {

using namespace vash;

constexpr Problem kProblems[] = {DC_CO, DC_PR, DS_PR, DC_ST, DS_ST, DC_SST, DS_SST, DC_ID, DS_ID, DC_STG, DS_STG};

Af random_framework(std::mt19937& rng, int32_t max_arguments) {
  const int32_t n = std::uniform_int_distribution<int32_t>(2, max_arguments)(rng);
  const double density = std::uniform_real_distribution<double>(0.05, 0.6)(rng);
  const double self = std::uniform_real_distribution<double>(0.0, 0.35)(rng);
  std::bernoulli_distribution attack(density), self_attack(self);
  std::vector<Attack> attacks;
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = 0; b < n; ++b)
      if (a == b ? self_attack(rng) : attack(rng)) attacks.push_back({a, b});
  return build_af(n, attacks);
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t limit = argc > 1 ? std::atoi(argv[1]) : 50;
  const int32_t frameworks = argc > 2 ? std::atoi(argv[2]) : 4000;
  const int32_t max_arguments = argc > 3 ? std::atoi(argv[3]) : 11;
  const uint32_t seed = argc > 4 ? static_cast<uint32_t>(std::atoi(argv[4])) : 1;
  std::mt19937 rng(seed);
  constexpr size_t kCount = sizeof kProblems / sizeof kProblems[0];
  int64_t asked[kCount] = {}, settled[kCount] = {};
  std::vector<int64_t> steps[kCount];
  for (int32_t k = 0; k < frameworks; ++k) {
    const Af af = random_framework(rng, max_arguments);
    const Labeling grounded(af, grounded_labelling(af));
    SearchSettings s;
    s.sound = true;
    s.limit_given = true;
    s.step_limit = static_cast<int32_t>(std::trunc(limit * std::sqrt(static_cast<double>(af.num_arguments))));
    const ExactBudget budget = sound_budget(s, std::chrono::steady_clock::now());
    for (int32_t q = 0; q < af.num_arguments; ++q) {
      if (af.self_attacking.test(q) || af.num_attackers[q] == 0 || grounded.is_in(q) || grounded.is_out(q)) continue;
      for (size_t p = 0; p < kCount; ++p) {
        const SoundAnswer a = decide_sound(kProblems[p], af, grounded, q, budget);
        ++asked[p];
        if (a.verdict != Verdict::unknown) {
          ++settled[p];
          steps[p].push_back(a.steps);
        }
      }
    }
  }
  std::printf("-limit %d, %d frameworks of 2..%d arguments, grounded-undecided queries\n", limit, frameworks,
              max_arguments);
  std::printf("%-7s %8s %8s %8s %12s %10s\n", "problem", "queries", "settled", "share", "median steps", "max steps");
  for (size_t p = 0; p < kCount; ++p) {
    std::vector<int64_t>& v = steps[p];
    std::sort(v.begin(), v.end());
    const int64_t median = v.empty() ? 0 : v[v.size() / 2];
    const int64_t most = v.empty() ? 0 : v.back();
    std::printf("%-7s %8lld %8lld %7.2f%% %12lld %10lld\n", problem_to_string(kProblems[p]).c_str(),
                static_cast<long long>(asked[p]), static_cast<long long>(settled[p]),
                100.0 * static_cast<double>(settled[p]) / static_cast<double>(std::max<int64_t>(1, asked[p])),
                static_cast<long long>(median), static_cast<long long>(most));
  }
  return 0;
}
