// norra-features: prints the grounded verdict and the nine features that
// `norra` computes, for chosen queries or for every undecided argument, one
// CSV line "arg,verdict,f0,...,f8" per query (arg 1-based, verdict YES, NO or
// UND). Used by the training side; the vectors come from the same code as norra's.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/fatal.h"
#include "cli/format.h"
#include "cli/options.h"
#include "gr_solver/grounded.h"
#include "gradualsemantics_opt/categorizer/categorizer.h"
#include "parser/af_reader.h"

namespace {

struct Request {
  std::string file;                  // -f
  std::string format;                // --fo
  std::string problem = "DS-PR";     // -p
  bool undecided = false;            // --undecided
  unsigned jobs = 0;                 // -j, 0 = all cores
  std::vector<std::string> queries;  // positional 1-based argument numbers
};

// Computes the features of queries[i] for all i, spreading queries over up
// to `jobs` threads, each with its own builder (scratch arrays of n entries).
// Queries are taken one at a time from a shared counter, since closure sizes
// vary widely. A thread the system refuses to start only means fewer workers
// (the calling thread always works); running out of memory in any worker
// returns false, since its query would be missing.
bool featurize(const vash::Af& af, const std::vector<int32_t>& queries, unsigned jobs,
               std::vector<FeatureVector>& result) {
  result.assign(queries.size(), FeatureVector{});
  std::atomic<size_t> next{0};
  std::atomic<bool> out_of_memory{false};
  auto worker = [&] {
    try {
      FeatureBuilder builder(af);
      for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < queries.size();) {
        result[i] = builder.build_features(queries[i]);
      }
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
      next = queries.size();  // the others stop after their current query
    }
  };
  jobs = static_cast<unsigned>(std::min<size_t>(jobs, std::max<size_t>(queries.size(), 1)));
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < jobs; ++t) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // e.g. no address space left for another stack
    }
  }
  worker();
  for (std::thread& t : threads) t.join();
  return !out_of_memory;
}

const char* verdict_text(GroundedVerdict v) {
  return v == GroundedVerdict::Accepted ? "YES" : v == GroundedVerdict::Rejected ? "NO" : "UND";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Prints the grounded verdict and the feature vector of queries, one CSV line each:\n"
               "arg,verdict,f0,...,f8 (verdict YES, NO or UND)",
               "norra-features");
  Request req;
  app.add_option("-f,--input_AF", req.file, "Path of the file containing the AF")->type_name("FILE")->required();
  app.add_option("--fo", req.format, "Format of the file (apx, tgf, otherwise i23)")->type_name("FORMAT");
  app.add_option("-p,--task", req.problem, "Problem whose verdict is reported (default DS-PR)")->type_name("PROBLEM");
  app.add_flag("--undecided", req.undecided, "Featurize every argument the verdict leaves undecided");
  app.add_option("-j,--jobs", req.jobs, "Worker threads (default: all cores)")->type_name("N");
  app.add_option("queries", req.queries, "1-based query argument numbers")->type_name("ARG");
  app.failure_message(CLI::FailureMessage::help);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }

  TaskKind kind = TaskKind::Skeptical;
  Semantics semantics = Semantics::Preferred;
  if (parse_problem(req.problem, kind, semantics) != ProblemCheck::Ok) {
    std::fprintf(stderr, "norra-features: -p: unknown problem '%s'\n", req.problem.c_str());
    return 1;
  }
  if (req.undecided == !req.queries.empty()) {
    std::fputs("norra-features: give either query numbers or --undecided\n", stderr);
    return 1;
  }
  unsigned jobs = req.jobs != 0 ? req.jobs : std::max(1u, std::thread::hardware_concurrency());

  vash::Af af;
  if (std::string err = read_framework(req.file, req.format, af); !err.empty()) fatal_stop(err);
  const int32_t n = af.num_arguments;
  std::vector<int32_t> queries;
  for (const std::string& text : req.queries) {
    std::optional<uint64_t> number = parse_query_number(text);
    if (!number || *number == 0 || *number > static_cast<uint64_t>(n)) {
      std::fprintf(stderr, "norra-features: query '%s' is not an argument number in 1..%d of %s\n", text.c_str(), n,
                   req.file.c_str());
      return 1;
    }
    queries.push_back(static_cast<int32_t>(*number - 1));
  }

  // The grounded labelling is computed once for all queries.
  const vash::GroundedLabels labels = vash::grounded_labelling(af);
  auto verdict_of = [&](int32_t q) { return grounded_verdict(af, labels, kind, semantics, q); };
  if (req.undecided) {
    for (int32_t q = 0; q < n; ++q) {
      if (verdict_of(q) == GroundedVerdict::Undecided) queries.push_back(q);
    }
  }

  std::vector<FeatureVector> features;
  if (!featurize(af, queries, jobs, features)) {
    std::fprintf(stderr, "norra-features: out of memory computing the features of %s with %u threads\n",
                 req.file.c_str(), jobs);
    return 1;
  }
  std::string out;
  for (size_t i = 0; i < queries.size(); ++i) {
    out += std::to_string(queries[i] + 1);
    out += ',';
    out += verdict_text(verdict_of(queries[i]));
    for (float f : features[i]) {
      out += ',';
      append_shortest(out, f);
    }
    out += '\n';
    if (out.size() >= (1u << 16)) {
      if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) break;
      out.clear();
    }
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::perror("norra-features: writing the output");
    return 1;
  }
  return 0;
}
