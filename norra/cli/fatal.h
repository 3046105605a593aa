// The fatal stop of `norra`: a diagnostic naming the failed check on standard
// error, nothing on standard output, and a non-zero exit. Answers are composed
// in memory and written once at the end, so nothing partial can leak out.
// It belongs to the programs' drivers and their command line; the modules
// below them (records, networks) return their faults as text for the driver
// to pass here.
#pragma once

#include <string_view>

// Exit status of every fatal stop.
inline constexpr int kFatalStatus = 1;

// Writes the diagnostic "norra: fatal: MESSAGE" and a line break to standard
// error and returns kFatalStatus, for a caller that ends the run by returning.
int report_fatal(std::string_view message);

// report_fatal, then exits with its status.
[[noreturn]] void fatal_stop(std::string_view message);
