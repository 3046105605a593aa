// The engine when memory runs out: this program replaces operator new with
// one that can be told to fail its k-th allocation, and sweeps k over every
// allocation one query makes. Whichever allocation fails, the engine must
// answer "unknown" (the caller then hands over) with no step count beyond the
// budget, never crash, leak (the sanitizer build checks) or give a verdict;
// and once the failure is past the query's last allocation, the verdict is
// the one of the run without failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/grounded.h"
#include "exact/exact.h"
#include "random_frameworks.h"

namespace {

int64_t g_allocations = 0;     // allocations since the last reset
int64_t g_fail_at = -1;        // allocation number that fails; -1 none

}  // namespace

// The replaced pair is malloc/free underneath, which g++ flags as a mismatch
// where it inlines them into each other; they match by construction.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (g_fail_at >= 0 && ++g_allocations == g_fail_at) throw std::bad_alloc();
  if (g_fail_at < 0) ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace vash;

struct Query {
  ExactSemantics semantics;
  bool credulous;
  const char* code;
};

TEST(ExactOutOfMemory, EveryFailedAllocationGivesUnknown) {
  const Query queries[] = {{ExactSemantics::complete, true, "DC-CO"},    {ExactSemantics::preferred, false, "DS-PR"},
                           {ExactSemantics::stable, true, "DC-ST"},      {ExactSemantics::stable, false, "DS-ST"},
                           {ExactSemantics::semi_stable, false, "DS-SST"}, {ExactSemantics::stage, true, "DC-STG"},
                           {ExactSemantics::ideal, true, "DC-ID"}};
  for (uint32_t seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
    const exact_test::RandomFramework f = exact_test::random_framework(seed, 12);
    const GroundedLabels g = grounded_labelling(f.af);
    for (const Query& q : queries)
      for (int32_t a = 0; a < f.n; ++a) {
        const std::string where = std::string(q.code) + " q=" + std::to_string(a) + " seed " + std::to_string(seed);
        g_fail_at = -1;
        g_allocations = 0;
        const ExactAnswer clean = decide_exact(f.af, g, a, q.semantics, q.credulous, {});
        const int64_t total = g_allocations;
        ASSERT_NE(clean.verdict, Verdict::unknown) << where;
        for (int64_t k = 1; k <= total + 1; ++k) {
          g_allocations = 0;
          g_fail_at = k;
          ExactAnswer got;
          try {
            got = decide_exact(f.af, g, a, q.semantics, q.credulous, {});
          } catch (const std::bad_alloc&) {
            g_fail_at = -1;
            ADD_FAILURE() << where << ": bad_alloc escaped the engine at allocation " << k;
            continue;
          }
          const bool failed = g_allocations >= k;
          g_fail_at = -1;
          if (failed) {
            EXPECT_EQ(got.verdict, Verdict::unknown) << where << ": allocation " << k << " of " << total << " failed";
            EXPECT_TRUE(got.explain.empty() && got.witness.empty()) << where;
          } else {
            EXPECT_EQ(got.verdict, clean.verdict) << where;
          }
        }
      }
  }
}

}  // namespace
