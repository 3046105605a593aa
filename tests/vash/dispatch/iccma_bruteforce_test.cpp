// The whole program against enumeration of every subset on random frameworks
// of up to 12 arguments, with a norra that always fails first on PATH: every
// SE task prints an extension of its semantics (with and without -cert 1),
// every DC/DS task under -cert 1 prints the exact answer and, after a DC YES or
// a DS NO, a line "w ..." naming an extension of the semantics on the right
// side of the query; every decision query without a budget gets the exact
// answer with status 0; and -queries from a file and from standard input
// prints, line for line, the answers single runs print (its certificates
// checked on their own: a later query may reuse an earlier one's extension).
// Runs on four threads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_process.h"
#include "semantics_reference.h"

namespace {

namespace ref = semantics_reference;
using testing_support::ProcessResult;
using testing_support::RunOptions;
using testing_support::TempDir;
using ref::Framework;

// Pairs the suffix of a task code, as in SE-CO or DC-PR, with the reference semantics its answers
// are held against, so the command line and the expected extensions come from the same row.
struct SemanticsCase {
  const char* name;  // CO, PR, ...
  ref::Semantics semantics;
};

// check_range picks a row for the -queries check with rng() % 6, so that number has to change
// together with the rows here.
const SemanticsCase kSemantics[] = {
    {"CO", ref::Semantics::complete},    {"PR", ref::Semantics::preferred}, {"ST", ref::Semantics::stable},
    {"SST", ref::Semantics::semi_stable}, {"STG", ref::Semantics::stage},   {"ID", ref::Semantics::ideal},
};

// Everything is drawn from the caller's generator in a fixed order, so one seed gives one
// framework; an added or moved draw changes the frameworks of all seeds. At least one argument is
// drawn, which lets callers take a random query modulo f.n.
Framework random_framework(std::mt19937& rng) {
  Framework f;
  f.n = std::uniform_int_distribution<int32_t>(1, ref::kMaxArguments)(rng);
  const double density = std::uniform_real_distribution<double>(0.05, 0.5)(rng);
  const double self = std::uniform_real_distribution<double>(0.0, 0.3)(rng);
  // Self-attacks have a probability of their own, 0 to 0.3, because they decide much about which
  // sets are conflict-free and should not follow the general density.
  std::bernoulli_distribution attack(density), self_attack(self);
  for (int32_t a = 0; a < f.n; ++a)
    for (int32_t b = 0; b < f.n; ++b)
      if (a == b ? self_attack(rng) : attack(rng)) f.edges.emplace_back(a, b);
  // The loops yield each ordered pair at most once and in sorted order; shuffling keeps the
  // program from seeing only sorted attack lines.
  std::shuffle(f.edges.begin(), f.edges.end(), rng);
  return f;
}

// Arguments are 0-based in the framework and 1-based in the text: n = 2 with the edge (0, 1)
// becomes "p af 2" and "1 2".
std::string i23(const Framework& f) {
  std::string text = "p af " + std::to_string(f.n) + "\n";
  for (auto [a, b] : f.edges) text += std::to_string(a + 1) + " " + std::to_string(b + 1) + "\n";
  return text;
}

// The mask of an extension written "[1,3]" (with_brackets) or "w 1 3"; false when malformed.
bool parse_set(const std::string& line, bool with_brackets, uint32_t& mask) {
  // Bit a - 1 stands for argument a, so "[1,3]" and "w 1 3" both give binary 101, which is 5. "[]"
  // and a bare "w" are well formed and give 0, the empty extension.
  mask = 0;
  std::string body;
  if (with_brackets) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    body = line.substr(1, line.size() - 2);
    std::replace(body.begin(), body.end(), ',', ' ');
  } else {
    if (line != "w" && line.compare(0, 2, "w ") != 0) return false;
    body = line.substr(1);
  }
  std::istringstream in(body);
  int a = 0;
  while (in >> a) {
    // The range check comes before the shift, which would be undefined for a negative count or one
    // as wide as the mask.
    if (a < 1 || a > ref::kMaxArguments) return false;
    mask |= 1u << (a - 1);
  }
  // The loop also stops at text that is no number; having reached the end of the line is what
  // tells a finished list from such a stop.
  return in.eof();
}

// The binary search requires ext in ascending order of mask.
bool contains(const std::vector<uint32_t>& ext, uint32_t mask) { return std::binary_search(ext.begin(), ext.end(), mask); }

// Runs the program and collects what went wrong as text instead of asserting. Each thread owns one
// Checker, so its fault list needs no lock, and the main thread reports after the join.
struct Checker {
  std::string program = testing_support::built_program("vash-orvix");
  RunOptions options;
  std::vector<std::string> faults;

  ProcessResult run(const std::vector<std::string>& args, const std::string& input = "") {
    // The input goes into a copy of the options, so the text of one run does not reach the next.
    RunOptions o = options;
    o.stdin_text = input;
    return testing_support::run_process(program, args, o);
  }
  void fault(const std::string& where, const std::string& what, const ProcessResult& r) {
    faults.push_back(where + ": " + what + " (status " + std::to_string(r.status) + ", out '" + r.out + "', err '" +
                     r.err + "')");
  }

  void check_se(const std::string& file, const std::string& where, const SemanticsCase& s,
                const std::vector<uint32_t>& ext) {
    for (const bool cert : {false, true}) {
      std::vector<std::string> args = {"-p", std::string("SE-") + s.name, "-f", file};
      if (cert) args.insert(args.end(), {"-cert", "1"});
      const ProcessResult r = run(args);
      const std::string w = where + " SE-" + s.name + (cert ? " -cert 1" : "");
      uint32_t mask = 0;
      if (r.status != 0 || r.out.empty() || r.out.back() != '\n') {
        fault(w, "no answer", r);
      } else if (r.out == "NO\n") {
        // NO is right only when the semantics has no extension at all, as can happen with stable.
        // An empty extension is a different answer, "[]" or "w", and must itself be found in ext.
        if (!ext.empty()) fault(w, "NO although an extension exists", r);
      } else if (!parse_set(r.out.substr(0, r.out.size() - 1), !cert, mask) || !contains(ext, mask)) {
        fault(w, "not an extension", r);
      }
    }
  }

  void check_decision(const std::string& file, const std::string& where, const SemanticsCase& s, bool credulous,
                      int32_t q, const std::vector<uint32_t>& ext) {
    const bool truth = credulous ? ref::credulous(ext, q) : ref::skeptical(ext, q);
    const std::string code = std::string(credulous ? "DC-" : "DS-") + s.name;
    const std::string w = where + " " + code + " -a " + std::to_string(q + 1);
    const ProcessResult plain = run({"-p", code, "-f", file, "-a", std::to_string(q + 1)});
    if (plain.status != 0 || plain.out != (truth ? "YES\n" : "NO\n")) fault(w, "plain call not exact", plain);
    const ProcessResult r = run({"-p", code, "-f", file, "-a", std::to_string(q + 1), "-cert", "1"});
    const std::string answer = truth ? "YES\n" : "NO\n";
    // Only the beginning is compared, since a certificate line may follow the answer.
    if (r.status != 0 || r.out.compare(0, answer.size(), answer) != 0) return fault(w, "-cert answer not exact", r);
    const std::string rest = r.out.substr(answer.size());
    // A certificate is due when one extension proves the answer: DC YES (truth and credulous both
    // true) or DS NO (both false). For DC NO and DS YES the two differ, and nothing may follow the
    // answer.
    if (truth != credulous) {
      if (!rest.empty()) fault(w, "a certificate where none is due", r);
      return;
    }
    uint32_t mask = 0;
    // The extension must contain q to prove a DC YES and lack q to refute DS, so in both cases the
    // bit of q has to equal credulous. The mask is looked at only once parsing succeeded.
    if (rest.empty() || rest.back() != '\n' || !parse_set(rest.substr(0, rest.size() - 1), false, mask) ||
        !contains(ext, mask) || (((mask >> q) & 1u) != 0) != credulous)
      fault(w, "invalid certificate", r);
  }

  // The answer lines of a -queries output, each certificate checked against
  // `ext` (a later query may reuse an earlier query's extension, so the
  // certificate need not be the one a single run prints) and then dropped.
  bool answers_only(const std::string& out, const std::vector<uint32_t>& ext, bool credulous, std::string& answers) {
    std::istringstream in(out);
    std::string line;
    // Holds the 0-based argument of the latest answer line, to which a following "w" line belongs;
    // -1 makes a certificate before any answer a failure.
    int32_t q = -1;
    while (std::getline(in, line)) {
      if (line.compare(0, 1, "w") == 0) {
        uint32_t mask = 0;
        if (q < 0 || !parse_set(line, false, mask) || !contains(ext, mask) || (((mask >> q) & 1u) != 0) != credulous)
          return false;
        continue;
      }
      // atoi stops at the space, so "3 YES" sets q to 2.
      q = std::atoi(line.c_str()) - 1;
      answers += line + "\n";
    }
    return true;
  }

  // -queries over every argument (and one repeat) against single runs.
  void check_queries(const std::string& file, const std::string& queries, const std::string& where,
                     const std::string& code, int32_t n, const std::vector<std::string>& extra,
                     const std::vector<uint32_t>& ext) {
    const bool credulous = code[1] == 'C';
    std::string expected, list;
    // The extra round k == n asks for argument 1 again: n = 3 gives the list 1, 2, 3, 1.
    for (int32_t k = 0; k <= n; ++k) {
      const std::string a = std::to_string(k == n ? 1 : k + 1);
      list += a + "\n";
      std::vector<std::string> args = {"-p", code, "-f", file, "-a", a};
      args.insert(args.end(), extra.begin(), extra.end());
      const ProcessResult single = run(args);
      if (single.status != 0) return fault(where + " " + code, "single run failed", single);
      // A -queries line is the single run's output with the argument in front, such as "3 YES"; a
      // certificate stays on the line after it.
      expected += a + " " + single.out;
    }
    {
      FILE* out = std::fopen(queries.c_str(), "w");
      std::fwrite(list.data(), 1, list.size(), out);
      // Closing flushes the buffered list to disk before the program is started on it.
      std::fclose(out);
    }
    for (const bool from_stdin : {false, true}) {
      std::vector<std::string> args = {"-p", code, "-f", file, "-queries", from_stdin ? "-" : queries};
      args.insert(args.end(), extra.begin(), extra.end());
      const ProcessResult r = run(args, from_stdin ? list : "");
      std::string got, want;
      // Both outputs pass through answers_only, so the certificates of the single runs are checked
      // as well and only the answer lines are compared.
      if (r.status != 0 || !answers_only(r.out, ext, credulous, got) || !answers_only(expected, ext, credulous, want) ||
          got != want)
        fault(where + " " + code + (from_stdin ? " -queries -" : " -queries FILE"), "expected '" + expected + "'", r);
    }
  }
};

// Checks the frameworks first to last - 1. File names carry k, so threads sharing dir never write
// the same file.
void check_range(int32_t first, int32_t last, const std::string& dir, const std::string& path_env,
                 std::vector<std::string>& faults) {
  Checker c;
  c.options.env_set = {path_env};
  for (int32_t k = first; k < last; ++k) {
    // The seed depends on k alone (3 for k = 0, 7922 for k = 1), so framework k and its queries
    // stay the same however the range is split over threads. The later draws for queries continue
    // this generator, so their order matters too.
    std::mt19937 rng(7919u * static_cast<uint32_t>(k) + 3u);
    const Framework f = random_framework(rng);
    const std::string file = dir + "/f" + std::to_string(k) + ".i23";
    if (FILE* out = std::fopen(file.c_str(), "w")) {
      const std::string text = i23(f);
      std::fwrite(text.data(), 1, text.size(), out);
      std::fclose(out);
    }
    const std::string where = "framework " + std::to_string(k) + " (" + i23(f) + ")";
    const ref::Masks m = ref::masks_of(f.n, f.edges);
    for (const SemanticsCase& s : kSemantics) {
      const std::vector<uint32_t> ext = ref::extensions(m, s.semantics);
      c.check_se(file, where, s, ext);
      for (const bool credulous : {true, false})
        c.check_decision(file, where, s, credulous, static_cast<int32_t>(rng() % static_cast<uint32_t>(f.n)), ext);
    }
    const SemanticsCase& s = kSemantics[rng() % 6];
    const std::string code = std::string(rng() % 2 ? "DC-" : "DS-") + s.name;
    const std::vector<std::string> extra = rng() % 2 ? std::vector<std::string>{"-cert", "1"} : std::vector<std::string>{};
    c.check_queries(file, dir + "/q" + std::to_string(k), where, code, f.n, extra, ref::extensions(m, s.semantics));
  }
  faults = std::move(c.faults);
}

TEST(IccmaBruteForce, ExtensionsCertificatesPlainCallsAndQueries) {
  TempDir dir;
  // With a norra that only exits with 1, a correct answer has to come from vash-orvix itself.
  const std::string script = dir.write("bin/norra", "#!/bin/sh\nexit 1\n");
  chmod(script.c_str(), 0755);
  const std::string path_env = "PATH=" + dir.path() + "/bin:/usr/bin:/bin";
  constexpr int32_t kFrameworks = 1000;
  constexpr int32_t kThreads = 4;
  // Sized before any thread starts, so the references handed out below stay valid and each thread
  // writes only its own slot.
  std::vector<std::vector<std::string>> faults(kThreads);
  std::vector<std::thread> threads;
  // Multiplying before dividing gives adjoining ranges, 0 to 250, 250 to 500 and so on, with no
  // framework skipped or repeated. std::thread copies its arguments, so the result slot needs
  // std::ref.
  for (int32_t t = 0; t < kThreads; ++t)
    threads.emplace_back(check_range, kFrameworks * t / kThreads, kFrameworks * (t + 1) / kThreads, dir.path(),
                         path_env, std::ref(faults[t]));
  // The fault lists may be read only after all threads have ended.
  for (std::thread& t : threads) t.join();
  size_t total = 0;
  for (const auto& list : faults) {
    // At most ten faults per thread are printed to keep the log readable, while total still counts
    // them all.
    for (size_t i = 0; i < list.size() && i < 10; ++i) ADD_FAILURE() << list[i];
    total += list.size();
  }
  EXPECT_EQ(total, 0u) << "wrong runs";
}

}  // namespace
