// The command-line procedure. Words are read in option-value pairs: every word
// in an option position takes the next word as its value, so a word in a value
// position is never read as an option. Validation runs in a fixed order and the
// first failure decides the message; all messages go to standard output except
// the reader's, which go to standard error. --formats, --problems, -h/--help
// and -V/--version answer as soon as the scan reaches them.
#include "solver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "answers.h"
#include "batch.h"
#include "core/af_file.h"
#include "core/short_token.h"
#include "output.h"

namespace vash {

namespace {

// Problems the shell answers itself; every solver supports them.
constexpr Problem shell_problems[] = {DS_GR, DC_GR, SE_GR, EE_GR, SE_CO, DS_CO};

// What the scan of the command line collected.
struct Request {
  Problem problem = NO_PROBLEM;  // value of the last "-p"
  bool has_problem = false;      // "-p" occurred
  bool has_any = false;          // one of "-p", "-f", "-a", "-fo" occurred
  std::string file;              // value of the last "-f"
  std::string format = "i23";    // value of the last "-fo"
  std::string query;             // value of the last "-a"
  std::string queries;           // value of the last "-queries": the file of many queries
  Options options;               // every other option word -> its value, plus "-f" and "-fo"
};

// Outcome of the scan: a status to exit with at once, or -1 to go on.
constexpr int go_on = -1;

// The words the shell itself reads, with their values and defaults, in usage order.
constexpr OptionHelp shell_options[] = {
    {"-p", "PROBLEM", "(required)", "problem code, e.g. DC-CO or DS-PR; see --problems"},
    {"-f", "FILE", "(required)", "the framework file"},
    {"-a", "QUERY", "(required for DC-*, DS-*)", "query argument: 1-based number (i23), name (apx, tgf)"},
    {"-fo", "FORMAT", "i23", "file format: i23, apx or tgf (also --fo)"},
    {"-queries", "FILE", "none", "many queries: one argument per line of FILE (- for standard input)"},
    {"-cert", "B", "0", "1: exact answers in the certificate form (a line \"w ...\" after DC YES, DS NO)"},
    {"--formats", "", "", "print the supported file formats and exit"},
    {"--problems", "", "", "print the supported problem codes and exit"},
    {"-h", "", "", "print this help and exit (also --help)"},
    {"-V", "", "", "print the version and exit (also --version)"},
};

bool is_known(const Solver& solver, const std::string& word) {
  for (const OptionHelp& o : shell_options)
    if (word == o.word) return true;
  for (const OptionHelp& o : solver.callback_options)
    if (word == o.word) return true;
  return false;
}

void append_options(std::string& text, const OptionHelp* begin, const OptionHelp* end) {
  for (const OptionHelp* o = begin; o != end; ++o) {
    std::string head = std::string("  ") + o->word + (*o->value != '\0' ? std::string(" ") + o->value : "");
    if (head.size() < 20) head.resize(20, ' ');
    text += head + " " + o->meaning;
    if (*o->fallback != '\0') text += std::string(" [default: ") + o->fallback + "]";
    text += '\n';
  }
}

int scan(const Solver& solver, int argc, char** argv, Request& req) {
  for (int i = 1; i < argc; i += 2) {
    const std::string word = argv[i];
    if (word == "--formats") {
      put_line("[tgf,apx,i23]");
      return 0;
    }
    if (word == "--problems") {
      std::string line = "[";
      for (size_t k = 0; k < solver.supported_problems.size(); ++k) {
        if (k > 0) line += ',';
        line += problem_to_string(solver.supported_problems[k]);
      }
      line += ']';
      put_line(line);
      return 0;
    }
    if (word == "-h" || word == "--help") {
      put_line(solver.usage());
      return 0;
    }
    if (word == "-V" || word == "--version") {
      put_line(std::string("vash-orvix ") + VASH_VERSION);
      return 0;
    }
    if (i + 1 >= argc) {
      put_line("Missing value for option '" + short_token(word) + "'");
      return 1;
    }
    std::string value = argv[i + 1];
    if (word == "-p") {
      req.problem = string_to_problem(value);
      req.has_problem = req.has_any = true;
    } else if (word == "-f") {
      req.options["-f"] = value;
      req.file = std::move(value);
      req.has_any = true;
    } else if (word == "-a") {
      req.query = std::move(value);
      req.has_any = true;
    } else if (word == "-queries") {
      req.options["-queries"] = value;  // the dispatch hands a batch of its own to norra
      req.queries = std::move(value);
      req.has_any = true;
    } else if (word == "-fo" || word == "--fo") {  // norra's spelling too
      req.options["-fo"] = value;  // the hand-over passes the format on
      req.format = std::move(value);
      req.has_any = true;
    } else {
      // Kept as today (a harness may pass words of its own), but said once:
      // a misspelt budget such as -limt would otherwise leave the run unbounded.
      if (!is_known(solver, word))
        std::fprintf(stderr, "vash-orvix: warning: unknown option '%s' (its value is ignored; see -h)\n",
                     short_token(word).c_str());
      req.options[word] = std::move(value);
    }
  }
  return go_on;
}

// Reads the framework; on a fault writes the reason on standard error (the
// perror form for operating-system failures) and returns false.
bool read_framework(const std::string& path, const std::string& format, Af& af) {
  const FileFault fault = read_af_file(path, format_from_name(format), af);
  if (fault.kind == FileFault::system) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", fault.step, std::strerror(fault.error));
  } else if (fault.kind == FileFault::parse) {
    std::fflush(stdout);
    std::fprintf(stderr, "vash-orvix: %s\n", fault.message.c_str());
  }
  return fault.kind == FileFault::none;
}

// Query text -> 0-based index, or -1 unless it is a decimal numeral (leading
// zeros allowed, nothing else) whose value lies in 1..n.
int32_t query_index(const std::string& text, int32_t n) {
  if (text.empty()) return -1;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
    if (v > n) return -1;  // also bounds v, so it never overflows
  }
  return v >= 1 ? static_cast<int32_t>(v - 1) : -1;
}

// The argument the query names: with a name table (apx, tgf) the name exactly
// as the file writes it, else the 1-based number. -1 when there is none.
int32_t find_query(const std::string& text, const Af& af) {
  if (af.names.empty()) return query_index(text, af.num_arguments);
  const auto it = std::find(af.names.begin(), af.names.end(), text);
  return it == af.names.end() ? -1 : static_cast<int32_t>(it - af.names.begin());
}

}  // namespace

Solver::Solver(std::string description_text, std::vector<Problem> problems, SolveFunction solve)
    : description(std::move(description_text)),
      supported_problems(std::move(problems)),
      solve_function(std::move(solve)) {
  supported_problems.insert(supported_problems.end(), std::begin(shell_problems), std::end(shell_problems));
}

std::string Solver::usage() const {
  std::string text = description.substr(0, description.find('\n'));
  text += "\nusage: vash-orvix -p PROBLEM -f FILE [-a QUERY] [-fo FORMAT] [OPTION VALUE ...]\n";
  text += "Every option but the three informational ones takes the next word as its value.\n";
  append_options(text, std::begin(shell_options), std::end(shell_options));
  if (!callback_options.empty()) {
    text += "search options:\n";
    append_options(text, callback_options.data(), callback_options.data() + callback_options.size());
  }
  text.pop_back();  // put_line adds the last line feed
  return text;
}

int Solver::run(int argc, char** argv) {
  if (argc <= 1) {
    put_line(description);
    return 0;
  }
  Request req;
  if (const int status = scan(*this, argc, argv, req); status != go_on) return status;
  if (!req.has_any) {
    put_line(description);
    return 0;
  }
  if (!req.has_problem) {
    put_line("Problem specification is missing (parameter '-p')");
    return 1;
  }
  if (req.file.empty()) {
    put_line("File specification is missing (parameter '-f')");
    return 1;
  }
  if (std::find(supported_problems.begin(), supported_problems.end(), req.problem) == supported_problems.end()) {
    put_line("Problem not supported by this solver");
    return 1;
  }
  if (req.format != "apx" && req.format != "tgf" && req.format != "i23") {
    put_line("File format not supported by this solver");
    return 1;
  }
  // The check keeps the file open until the framework is read (non-blocking, so
  // a FIFO cannot stall the run here).
  const int check_fd = open(req.file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (check_fd < 0) {
    put_line("File could not be opened.");
    return 1;
  }
  Af af;
  Af read;
  const bool ok = read_framework(req.file, req.format, read);
  close(check_fd);
  if (!ok) return 1;
  af = std::move(read);

  const bool decision = is_decision(req.problem);
  if (!req.queries.empty()) {
    if (!decision) {
      put_line("The problem " + problem_to_string(req.problem) + " takes no query (parameter '-queries')");
      return 1;
    }
    std::vector<QueryLine> queries;
    if (std::string fault = read_queries(req.queries, af, queries); !fault.empty()) {
      std::fflush(stdout);
      std::fprintf(stderr, "vash-orvix: %s\n", fault.c_str());
      return 1;
    }
    return answer_queries(*this, req.problem, req.options, af, queries);
  }
  if (decision && req.query.empty()) {
    put_line("The problem requires the specification of a query argument (using '-a')");
    return 1;
  }
  int32_t query = -1;
  if (decision) {
    query = find_query(req.query, af);
    if (query < 0) {
      put_line("Query argument '" + short_token(req.query) + "' is not an argument of the framework" +
               (af.names.empty() ? " (1.." + std::to_string(af.num_arguments) + ")" : std::string()));
      return 1;
    }
  }
  return answer_from_shell(*this, req.problem, req.options, af, query);
}

}  // namespace vash
