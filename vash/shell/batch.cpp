// The run of many queries. Every query goes through the same shell answers
// and callback as a single run, with the answer prefix set to its argument;
// the grounded labelling is computed once and copied only for routes that
// extend it in place (the search of -sound 0).
#include "batch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "answers.h"
#include "core/grounded.h"
#include "output.h"
#include "search/labeling.h"

namespace vash {

namespace {

// The 0-based argument a query text names, -1 when none (as -a is read).
int32_t query_of(const std::string& text, const Af& af) {
  if (!af.names.empty()) {
    for (int32_t a = 0; a < af.num_arguments; ++a)
      if (af.names[static_cast<size_t>(a)] == text) return a;
    return -1;
  }
  if (text.empty()) return -1;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
    if (v > af.num_arguments) return -1;
  }
  return v >= 1 ? static_cast<int32_t>(v - 1) : -1;
}

bool option_on(const Options& options, const char* key) {
  const auto it = options.find(key);
  return it != options.end() && std::strtol(it->second.c_str(), nullptr, 10) != 0;
}

}  // namespace

std::string read_queries(const std::string& path, const Af& af, std::vector<QueryLine>& queries) {
  const bool from_stdin = path == "-";
  const std::string shown = from_stdin ? "standard input" : path;
  FILE* in = from_stdin ? stdin : std::fopen(path.c_str(), "r");
  if (in == nullptr) return shown + ": cannot open the queries file: " + std::strerror(errno);
  std::string line;
  std::string fault;
  int64_t number = 0;
  bool more = true;
  while (more && fault.empty()) {
    line.clear();
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') line += static_cast<char>(c);
    more = c != EOF;
    if (!more && line.empty()) break;  // the line feed of the last line ended the file
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const int32_t q = query_of(line, af);
    if (q < 0) {
      fault = shown + ":" + std::to_string(number) + ": query argument '" + line +
              "' is not an argument of the framework" +
              (af.names.empty() ? " (1.." + std::to_string(af.num_arguments) + ")" : std::string());
      break;
    }
    queries.push_back({line, q});
  }
  if (fault.empty() && std::ferror(in)) fault = shown + ": cannot read the queries file";
  if (!from_stdin) std::fclose(in);
  return fault;
}

int answer_queries(const Solver& solver, Problem problem, Options& options, Af& af,
                   const std::vector<QueryLine>& queries) {
  Labeling grounded(af, grounded_labelling(af));
  // Routes that extend the labelling in place get a fresh copy per query.
  const bool in_place = !option_on(options, "-sound") && !option_on(options, "-cert");
  std::optional<Labeling> work;
  for (const QueryLine& q : queries) {
    if (solver.start_query) solver.start_query();
    answer_prefix() = q.text + " ";
    Labeling* labels = &grounded;
    if (in_place) {
      work = grounded;
      labels = &*work;
    }
    if (const int status = answer_from_shell(solver, problem, options, af, q.index, labels); status != 0) {
      answer_prefix().clear();
      return status;
    }
  }
  answer_prefix().clear();
  return 0;
}

}  // namespace vash
