// The fatal stop of `norra`: a diagnostic naming the failed check on standard
// error, nothing on standard output, and a non-zero exit. Answers are composed
// in memory and written once at the end, so nothing partial can leak out.
#pragma once

#include <string_view>

[[noreturn]] void fatal_stop(std::string_view message);
