// Option values: integers in the standard string-to-int form (leading white
// space, an optional sign, at least one digit, trailing text ignored, 32-bit
// range) and seconds as a decimal number. A failure is reported as text,
// never thrown; the caller decides the exit.
#pragma once

#include <cstdint>
#include <string>

#include "solver.h"

namespace vash {

// Converts the value of `key` into `out` when the key is present (`out` keeps
// its value otherwise). Sets *present when given. Returns "" on success,
// otherwise the error naming the conversion "stoi", the value and the option.
std::string read_int_option(const Options& options, const char* key, int32_t& out, bool* present = nullptr);

// Converts the value of `key`, a number of seconds, into `out` when the key is
// present (`out` keeps its value otherwise). Sets *present when given. Accepts
// leading white space, an optional sign, digits with an optional fraction
// ("0.5", ".5", "2.") and an optional exponent, and ignores trailing text like
// the integer options; no digit at all (also "inf", "nan", hexadecimal) is an
// error naming the value and the option. Values beyond double range saturate.
std::string read_seconds_option(const Options& options, const char* key, double& out, bool* present = nullptr);

// The two options that steer every answer, the shell's included.
struct AnswerFlags {
  bool sound = false;    // "-sound" non-zero: every YES/NO printed without norra is exact
  bool explain = false;  // "-explain" non-zero: one line on standard error per answer says where it came from
};

// Reads "-sound" then "-explain" (default 0 each). Returns "" or the first error.
std::string read_answer_flags(const Options& options, AnswerFlags& flags);

}  // namespace vash
