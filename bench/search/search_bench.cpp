// Times is_acceptable without a step budget from the grounded labelling, as the
// dispatch runs DC-CO and DC-PR, on generated frameworks:
//   sparse    random attacks, mean in-degree 3 (self-attacks and repeats by chance);
//   chain     a mutual attack followed by one long attack chain (deep defence);
//   cycles    many 4-cycles, each attacking the next one (many even cycles);
//   grounded  a large layered part decided by the grounded labelling, with a
//             small undecided part of mutual attacks hanging off it.
// For each shape and size it searches a fixed number of undecided queries, each
// on a fresh copy of the grounded labelling, and prints time per query and
// iterations. A safety time budget (seconds, default 30) marks runaway queries
// as undecided instead of letting the driver run without end.
//
//   search_bench [--sizes 1000,10000,...] [--queries Q] [--shapes a,b] [--safety S] [--seed X]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "search/acceptance.h"
#include "search/argument_compare.h"
#include "search/labeling.h"
#include "core/af.h"

namespace {

using vash::Af;

// Attacks collected in order; the framework is built from them at the end.
struct Builder {
  int32_t n;                       // number of arguments
  std::vector<vash::Attack> list;  // attacks so far
};

void add_attack(Builder& af, int32_t a, int32_t b) { af.list.push_back({a, b}); }

Builder empty_af(int32_t n) { return Builder{n, {}}; }

Af build(const Builder& b) { return vash::build_af(b.n, b.list); }

Af make_sparse(int32_t n, std::mt19937& rng) {
  Builder af = empty_af(n);
  std::uniform_int_distribution<int32_t> pick(0, n - 1);
  const int64_t m = static_cast<int64_t>(n) * 3;
  for (int64_t e = 0; e < m; ++e) add_attack(af, pick(rng), pick(rng));
  return build(af);
}

Af make_chain(int32_t n, std::mt19937&) {
  Builder af = empty_af(n);
  add_attack(af, 0, 1);
  add_attack(af, 1, 0);
  for (int32_t i = 1; i + 1 < n; ++i) add_attack(af, i, i + 1);
  return build(af);
}

Af make_cycles(int32_t n, std::mt19937& rng) {
  const int32_t k = std::max(1, n / 4);
  Builder af = empty_af(k * 4);
  std::uniform_int_distribution<int32_t> pos(0, 3);
  for (int32_t c = 0; c < k; ++c) {
    for (int32_t j = 0; j < 4; ++j) add_attack(af, 4 * c + j, 4 * c + (j + 1) % 4);
    if (c + 1 < k) add_attack(af, 4 * c + pos(rng), 4 * (c + 1) + pos(rng));
  }
  return build(af);
}

Af make_grounded(int32_t n, std::mt19937& rng) {
  // Layers of 100 arguments; each argument of a layer is attacked by two of the
  // previous one. The last tenth of the arguments are mutual-attack pairs, each
  // attacked by one layered argument that the grounded labelling makes OUT or IN.
  Builder af = empty_af(n);
  const int32_t undecided = std::max(2, n / 10) & ~1;
  const int32_t layered = n - undecided;
  std::uniform_int_distribution<int32_t> in_layer(0, 99);
  for (int32_t i = 100; i < layered; ++i) {
    const int32_t base = (i / 100 - 1) * 100;
    for (int r = 0; r < 2; ++r) add_attack(af, std::min(base + in_layer(rng), layered - 1), i);
  }
  std::uniform_int_distribution<int32_t> any_layered(0, std::max(0, layered - 1));
  for (int32_t i = layered; i + 1 < n; i += 2) {
    add_attack(af, i, i + 1);
    add_attack(af, i + 1, i);
    if (layered > 0) add_attack(af, any_layered(rng), i + 1);
  }
  return build(af);
}

struct Shape {
  const char* name;
  Af (*make)(int32_t, std::mt19937&);
  bool query_far_end;  // search the last undecided arguments (deepest defence) first
};

std::vector<int64_t> parse_list(const std::string& text) {
  std::vector<int64_t> out;
  std::stringstream ss(text);
  for (std::string item; std::getline(ss, item, ',');) out.push_back(std::atoll(item.c_str()));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int64_t> sizes = {1000, 10000, 100000, 1000000};
  std::string shapes_arg = "sparse,chain,cycles,grounded";
  int32_t queries = 20;
  int32_t safety = 30;
  uint32_t seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i], val = argv[i + 1];
    if (opt == "--sizes") sizes = parse_list(val);
    else if (opt == "--queries") queries = std::atoi(val.c_str());
    else if (opt == "--shapes") shapes_arg = val;
    else if (opt == "--safety") safety = std::atoi(val.c_str());
    else if (opt == "--seed") seed = static_cast<uint32_t>(std::atoll(val.c_str()));
    else {
      std::fprintf(stderr, "search_bench: unknown option %s\n", opt.c_str());
      return 1;
    }
  }
  const std::vector<Shape> all = {{"sparse", make_sparse, false},
                                  {"chain", make_chain, true},
                                  {"cycles", make_cycles, true},
                                  {"grounded", make_grounded, false}};
  std::printf("%-9s %9s %9s %9s %7s %11s %11s %12s %12s %5s %5s %5s\n", "shape", "N", "attacks", "undecided",
              "queries", "mean_ms", "max_ms", "mean_iter", "max_iter", "yes", "no", "undec");
  for (const Shape& shape : all) {
    if (shapes_arg.find(shape.name) == std::string::npos) continue;
    for (int64_t size : sizes) {
      std::mt19937 rng(seed);
      Af af = shape.make(static_cast<int32_t>(size), rng);
      vash::Labeling grounded(af);
      grounded.propagate();
      std::vector<int32_t> open;
      for (int32_t a = 0; a < af.num_arguments; ++a)
        if (!grounded.is_in(a) && !grounded.is_out(a)) open.push_back(a);
      std::vector<int32_t> picked;
      if (shape.query_far_end) {
        for (size_t i = 0; i < open.size() && picked.size() < static_cast<size_t>(queries); ++i)
          picked.push_back(open[open.size() - 1 - i]);
      } else {
        std::sample(open.begin(), open.end(), std::back_inserter(picked), queries, rng);
      }
      int64_t attacks = 0;
      attacks = static_cast<int64_t>(af.attacks.total());
      double total_ms = 0, max_ms = 0;
      int64_t total_iter = 0, max_iter = 0;
      int counts[3] = {0, 0, 0};  // yes, no, undecided
      vash::Labeling work = grounded;
      for (int32_t q : picked) {
        work = grounded;
        // Keys from the labelling being extended, as on the credulous route.
        const vash::ArgumentCompare sort_compare(af, work, vash::ORDER_DESC_IN, 0);
        const vash::ArgumentCompare queue_compare(af, work, vash::ORDER_DESC_IN, 0);
        vash::SearchStats stats;
        const auto t0 = std::chrono::steady_clock::now();
        const int r = vash::is_acceptable(af, work, q, sort_compare, queue_compare, -1, &stats,
                                          t0 + std::chrono::seconds(safety));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        total_ms += ms;
        max_ms = std::max(max_ms, ms);
        total_iter += stats.iterations;
        max_iter = std::max<int64_t>(max_iter, stats.iterations);
        ++counts[r == 1 ? 0 : r == 0 ? 1 : 2];
      }
      const double n_q = picked.empty() ? 1.0 : static_cast<double>(picked.size());
      std::printf("%-9s %9d %9lld %9zu %7zu %11.3f %11.3f %12.1f %12lld %5d %5d %5d\n", shape.name, af.num_arguments,
                  static_cast<long long>(attacks), open.size(), picked.size(), total_ms / n_q, max_ms,
                  static_cast<double>(total_iter) / n_q, static_cast<long long>(max_iter), counts[0], counts[1],
                  counts[2]);
      std::fflush(stdout);
    }
  }
  return 0;
}
