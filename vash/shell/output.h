// Line output of the front solver: every answer and message line is followed
// by a flush, so a harness that kills the process after reading a line has
// seen the whole answer.
#pragma once

#include <cstdio>
#include <string_view>

namespace vash {

// Writes `text` and a line feed to standard output, then flushes it.
inline void put_line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace vash
