// The hand-over of a -queries run: one norra child in its batch form
// ("--queries -"), started at the first query the searches leave open and
// fed one argument per line; each answer line is read back before the next
// query, so answers stay in input order and stream. The child is in a process
// group of its own, dies with us (parent-death signal) and is ended at a
// query's deadline.
#pragma once

#include <string>

#include "dispatch/run_clock.h"
#include "shell/problem.h"

namespace vash {

// Asks the batch child about the query named `query_name` of `problem` on the
// file `path` (read as `format`), starting the child on the first call, with
// the route's `facts` (handover.h's facts_text; "" for none) on the query's
// line, as a single hand-over passes them on --handover-facts. True
// with `answer` "YES" or "NO"; false with `reason` (the child is then ended
// and no later call starts another).
bool ask_batch_norra(Problem problem, const std::string& query_name, const std::string& path,
                     const std::string& format, const std::string& facts, RunClock::time_point deadline,
                     std::string& answer, std::string& reason);

}  // namespace vash
