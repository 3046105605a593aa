// Times build_features in process on one framework: for each query, the
// fastest and the median of R calls in thread CPU time (the framework read
// once, one builder reused as norra-features does; CPU time, so that other
// processes on a shared machine distort the figure less than wall time),
// then the nine features' bits in hex so two builds can be compared.
//
// usage: norra-features-timer FILE REPEAT [--plain] QUERY...   (queries 1-based;
// --plain runs the plain sweeps instead of the staged ones)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "gradualsemantics_opt/categorizer/categorizer.h"
#include "parser/af_reader.h"

namespace {
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FILE REPEAT [--plain] QUERY...\n", argv[0]);
    return 2;
  }
  vash::Af af;
  if (std::string err = read_framework(argv[1], "", af); !err.empty()) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  const int repeat = std::max(1, std::atoi(argv[2]));
  FeatureBuilder builder(af);
  int i = 3;
  if (std::strcmp(argv[i], "--plain") == 0) {
    builder.set_staged(false);
    ++i;
  }
  for (; i < argc; ++i) {
    const long q = std::atol(argv[i]) - 1;
    if (q < 0 || q >= af.num_arguments) {
      std::fprintf(stderr, "query %s is not in 1..%d\n", argv[i], af.num_arguments);
      return 1;
    }
    std::vector<double> secs;
    FeatureVector f{};
    for (int r = 0; r < repeat; ++r) {
      const double start = cpu_seconds();
      f = builder.build_features(static_cast<int32_t>(q));
      secs.push_back(cpu_seconds() - start);
    }
    std::sort(secs.begin(), secs.end());
    std::printf("%ld min %.4f median %.4f bits", q + 1, secs.front(), secs[secs.size() / 2]);
    for (float x : f) {
      uint32_t u;
      std::memcpy(&u, &x, sizeof u);
      std::printf(" %08x", u);
    }
    std::printf("\n");
  }
  return 0;
}
