#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/fatal.h"
#include "nn/model_table.h"
#include "parser/af_reader.h"
#include "parser/text.h"
#include "core/short_token.h"

namespace {

// The fields the option parser fills; none is required at the parser level.
struct Cli {
  std::string argument;      // -a / --argument
  std::string input_af;      // -f / --input_AF
  std::string input_format;  // --fo
  std::string task;          // -p / --task
  std::string facts;         // --handover-facts
  bool problems = false;     // --problems
  bool verbose = false;      // -v / --verbose
  std::string queries;       // --queries
};

void declare_options(CLI::App& app, Cli& cli, CLI::Option*& argument, CLI::Option*& input_af, CLI::Option*& task,
                     CLI::Option*& facts) {
  app.set_version_flag("-V,--version", "norra " VASH_VERSION);
  argument = app.add_option("-a,--argument", cli.argument,
                            "Query argument: its name as the file writes it (apx, tgf), else its 1-based number")
                 ->type_name("ARGUMENT");
  app.add_option("--queries", cli.queries, "Many queries: one argument per line of this file (- for standard input)")
      ->type_name("FILE");
  input_af = app.add_option("-f,--input_AF", cli.input_af, "Path of the file containing the AF")->type_name("INPUT_AF");
  app.add_option("--fo", cli.input_format,
                 "Format of the file containing the AF: apx or tgf (-a then takes a name), otherwise i23 (also -fo)")->type_name("INPUT_FORMAT");
  task = app.add_option("-p,--task", cli.task, "A computational problem supported by the solver (e.g. DC-CO, DS-PR)")
             ->type_name("TASK");
  facts = app.add_option("--handover-facts", cli.facts,
                         "What vash-orvix established before handing the query over, as key=value pairs\n"
                         "separated by commas (route, budget, steps, query, attackers; see the README)")
              ->type_name("FACTS");
  app.add_flag("--problems", cli.problems, "Prints the supported computational problems and exits");
  app.add_flag("-v,--verbose", cli.verbose,
               "Print details of the execution time of each part of the solution\n"
               "\"FILE ; GROUNDED ; HEURISTIC ; OUTPUT \"");
  // On a parser error show its message followed by the full help (usage and options).
  app.failure_message(CLI::FailureMessage::help);
}

// What norra answers, for the head of the help: the problems with a network
// (from the model table, so the list cannot drift from --problems) and how.
std::string about_text() {
  std::string list;
  for (size_t k = 0; k < kModels.size(); ++k) {
    if (k > 0) list += k + 1 == kModels.size() ? " and " : ", ";
    list += kModels[k].problem;
  }
  return "Norra answers one acceptance query approximately, YES or NO, for " + list +
         ".\nThe grounded labelling answers first, exactly; a query it leaves open is answered by a small\n"
         "trained network of the problem from nine features of the argument, and that answer may be wrong.\n";
}

// Validates the -p text; on a rejected text writes its message and returns false.
bool validate_task(std::string_view text, RunConfig& config) {
  switch (parse_problem(text, config.task_kind, config.semantics)) {
    case ProblemCheck::Ok: return true;
    case ProblemCheck::NoDash: std::fputs("Error parsing command-line arguments\n\n", stderr); break;
    case ProblemCheck::BadTask: std::fputs("This problem is not handled by the program at this time\n", stderr); break;
    case ProblemCheck::BadSemantics:
      std::fputs("This semantics is not handled by the program at this time\n", stderr);
      break;
  }
  return false;
}

// The words as the option parser reads them: "-fo" in an option position
// becomes "--fo", so both programs take both spellings (the parser's short
// names are one letter, and would read "-fo" as "-f o"). A "-fo" that is the
// value of the word before it stays as it is.
std::vector<const char*> with_long_fo(int argc, const char* const* argv) {
  static constexpr std::string_view kTakesValue[] = {"-a", "--argument", "-f", "--input_AF", "--fo", "-fo",
                                                     "-p", "--task"};
  std::vector<const char*> words(argv, argv + argc);
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(words[i]) != "-fo") continue;
    const std::string_view before = argv[i - 1];
    bool value = false;
    if (i > 1)
      for (std::string_view w : kTakesValue) value = value || before == w;
    if (!value) words[i] = "--fo";
  }
  return words;
}

// After the program wrote an informational answer (help, version, problem
// list): its status, 0 when every byte reached standard output, else 1 with
// the reason on standard error, as a failed answer line gets.
int informational_status() {
  std::cout.flush();
  const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
  if (!failed) return 0;
  const int error = errno;
  std::fprintf(stderr, "norra: cannot write to standard output: %s\n", std::strerror(error != 0 ? error : EIO));
  return 1;
}

}  // namespace

std::string problem_list() {
  std::string list = "[";
  for (const ModelInfo& m : kModels) {
    if (list.size() > 1) list += ',';
    list += m.problem;
  }
  return list + "]";
}

int print_problems() {
  const std::string line = problem_list() + "\n";
  errno = 0;
  std::fputs(line.c_str(), stdout);
  return informational_status();
}

std::optional<uint64_t> parse_query_number(const std::string& text) { return parse_unsigned(text, UINT64_MAX); }

std::optional<Invocation> parse_command_line(int argc, const char* const* argv, int& exit_status) {
  CLI::App app(about_text(), "Norra");
  Cli cli;
  CLI::Option *argument = nullptr, *input_af = nullptr, *task = nullptr, *facts = nullptr;
  declare_options(app, cli, argument, input_af, task, facts);

  if (argc <= 1) {
    std::cerr << app.help() << std::flush;
    exit_status = 2;
    return std::nullopt;
  }
  try {
    const std::vector<const char*> words = with_long_fo(argc, argv);
    app.parse(argc, words.data());
  } catch (const CLI::ParseError& e) {
    errno = 0;
    const int code = app.exit(e, std::cout, std::cerr);
    // Help and version are answers: a write that fails is a failed run.
    exit_status = code == 0 ? informational_status() : 2;
    return std::nullopt;
  }

  if (cli.problems) {
    exit_status = print_problems();
    return std::nullopt;
  }
  if (argument->count() == 0 && cli.queries.empty()) {
    std::fputs("Expected an argument with -a\n", stderr);
    exit_status = 1;
    return std::nullopt;
  }
  Invocation inv;
  // Under apx and tgf -a is a name, read against the file once it is read;
  // otherwise a number, checked here before the file is opened.
  if (cli.queries.empty() && !format_has_names(cli.input_format) && !parse_query_number(cli.argument)) {
    exit_status = report_fatal("-a '" + vash::short_token(cli.argument) + "' is not an unsigned decimal argument number");
    return std::nullopt;
  }
  inv.config.argument = cli.argument;
  if (task->count() == 0) {
    exit_status = report_fatal("no problem given: -p is required");
    return std::nullopt;
  }
  if (!validate_task(cli.task, inv.config)) {
    exit_status = 1;
    return std::nullopt;
  }
  if (input_af->count() == 0) {
    exit_status = report_fatal("no framework file given: -f is required");
    return std::nullopt;
  }
  if (facts->count() > 0) {
    HandoverFacts f;
    if (std::optional<std::string> err = parse_handover_facts(cli.facts, f)) {
      exit_status = report_fatal(*err);
      return std::nullopt;
    }
    inv.handover = f;
  }
  inv.config.task_text = cli.task;
  inv.config.verbose = cli.verbose;
  inv.input_af = cli.input_af;
  inv.input_format = cli.input_format;
  inv.queries = cli.queries;
  return inv;
}
