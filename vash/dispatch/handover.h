// Hand-over of an undecided query to the approximate solver `norra`, started
// as a child process with an argument vector, so no command shell ever
// interprets the words. The program is looked up on PATH and, when PATH has
// none, beside our own executable (an unpacked build folder works unchanged).
// Only a child that exits 0 after writing exactly "YES\n" or "NO\n" answers.
// The child lives no longer than the run: it is ended at the run's deadline,
// when we are asked to end (SIGTERM, SIGINT, SIGHUP) and when we die.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_identity.h"
#include "dispatch/run_clock.h"
#include "exact/exact.h"
#include "shell/problem.h"

namespace vash {

enum class ChildOutput {
  direct,    // the child's answer is passed on unchanged
  captured,  // the child's answer is passed on followed by one more line end
};

enum class HandOverStatus {
  answered,      // the child ended with status 0 and wrote YES or NO and a line feed; we printed it
  no_answer,     // the child could not be started, failed, overstayed or wrote no answer; nothing printed
  not_created,   // no pipe or no process could be made; nothing printed
  file_changed,  // the path no longer names the file we read, as it was: any answer is dropped
};

// What became of one hand-over.
struct HandOverResult {
  HandOverStatus status = HandOverStatus::answered;  // see HandOverStatus
  std::string reason;  // no_answer: why, e.g. "it exited with status 1"; not_created: which call
                       // failed and why, e.g. "no pipe can be made: Too many open files"
};

// What a route established before it gave up, passed to norra as
// "--handover-facts TEXT": comma-separated key=value pairs (route, budget,
// steps, query, attackers; for the exact route also phase, stable and
// admissible, from the engine's ExactProgress; defence where the skeptical
// route checked it), the grammar norra's README section documents.
enum class FactRoute { credulous, skeptical, depth, exact };
enum class FactBudget { steps, time, both, none };
// An admissible search's end: not run, a set holding its argument found,
// ended with none, or stopped by the budget.
enum class FactOutcome { skipped, found, refuted, stopped };

struct RouteFacts {
  FactRoute route = FactRoute::credulous;         // the route that gave up
  FactBudget budget = FactBudget::none;           // what bounded it: -limit, -time-limit, both, neither
  int64_t steps = 0;                              // search steps it spent in all
  FactOutcome query = FactOutcome::skipped;       // the query's own admissible search
  FactOutcome attackers = FactOutcome::skipped;   // the searches of the query's attackers, together
  ExactProgress engine;                           // route exact only: where the engine stopped, what it knew
  FactOutcome defence = FactOutcome::skipped;     // the searches of the arguments attacking the query's
                                                  // admissible set: refuted proves the query in the ideal extension
};

// The facts as norra reads them, e.g.
// "route=exact,budget=steps,steps=37,query=stopped,attackers=skipped,phase=stable,stable=found,admissible=unknown";
// the engine's three keys only for the exact route, ",defence=..." only when
// it was checked (not skipped).
std::string facts_text(const RouteFacts& facts);

// The outcome word of one admissible search's result (1, 0, -1).
FactOutcome search_outcome(int result);

// The problem `norra` is asked. DS-ID goes as DC-ID: the ideal extension is
// unique, so both ask whether the query is in it, and only DC-ID has a network.
// DC-STG and DS-STG go as DC-SST and DS-SST: stage and semi-stable extensions
// coincide with the stable ones whenever one exists, and norra has no stage
// network.
Problem handover_problem(Problem problem);

// The child's argument words: `program`, "-p" CODE "-a" NAME "-f" PATH, then
// "--fo" FORMAT when `format` is "apx" or "tgf" (the -fo word). NAME is the
// query's name as the framework prints it (Af::append_name: the file's name
// under apx and tgf, the 1-based number otherwise); the child reads the file
// by the same rules and reads -a the same way, so NAME is the same argument
// there. Every word the child is given is built here and nowhere else. A
// non-empty `facts` adds "--handover-facts" FACTS last.
std::vector<std::string> handover_words(const char* program, Problem problem, const std::string& query_name,
                                        const std::string& path, const std::string& format = "",
                                        const std::string& facts = "");

// Runs `program` (a bare name, normally "norra") with handover_words() and
// waits for it until `deadline` (max(): no time-out). The child's standard
// error is ours; its standard output is read through a pipe and printed only
// once the child has ended with status 0 and written a whole answer, so a
// failed hand-over leaves our standard output untouched. A child still running
// at the deadline gets SIGTERM, then SIGKILL after kKillGrace. SIGTERM, SIGINT
// or SIGHUP to us while the child runs ends the child the same way, then ends
// us by that signal (with its usual status). The child is in a process group
// of its own and is killed by the kernel if we die first. Whatever it started
// is gone when this returns: the group is ended (SIGTERM, SIGKILL after
// kKillGrace for what ignores it), and so is every descendant that left it
// (setsid) once its parent died, since we are its subreaper meanwhile.
// With a known `source` (the identity of the file we read), the child must
// read the same file: a path that names another file, or the file rewritten,
// before the child starts or by the time it ends gives file_changed, and the
// child's answer is dropped.
HandOverResult hand_over(const char* program, Problem problem, const std::string& query_name,
                         const std::string& path, ChildOutput output, const std::string& format = "",
                         RunClock::time_point deadline = RunClock::time_point::max(),
                         const FileIdentity& source = FileIdentity{}, const std::string& facts = "");

// `bytes` for a message: printable ASCII as it is, line feeds as \n, quotes
// and backslashes escaped, any other byte as \xHH.
std::string printable(std::string_view bytes);

}  // namespace vash
