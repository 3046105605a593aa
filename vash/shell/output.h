// Output of the front solver. Every answer and message line is followed by a
// flush, so a harness that kills the process after reading a line has seen the
// whole answer. Every write is checked: an answer that did not reach standard
// output (a full device, a closed pipe with SIGPIPE ignored) ends the run with
// a message on standard error and status 1, never with status 0.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace vash {

// Reports the failed write (errno as the failing call left it) and ends the run with status 1.
[[noreturn]] inline void output_failed() {
  const int error = errno;
  std::fprintf(stderr, "vash-orvix: cannot write to standard output: %s\n",
               error != 0 ? std::strerror(error) : "write error");
  std::exit(1);  // its flush of what is left in stdout's buffer fails again, quietly
}

// Writes `bytes` unchanged to standard output, then flushes it.
inline void put_bytes(std::string_view bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
    output_failed();
}

// Writes `text` and a line feed to standard output, then flushes it.
inline void put_line(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fputc('\n', stdout) == EOF ||
      std::fflush(stdout) != 0)
    output_failed();
}

// What goes before every answer line and every -explain line: in a run of
// many queries (-queries) the query's argument and a space, else nothing.
inline std::string& answer_prefix() {
  static std::string prefix;
  return prefix;
}

// Writes one answer line: the answer prefix, `text` and a line feed, then flushes.
inline void put_answer(std::string_view text) {
  const std::string& prefix = answer_prefix();
  errno = 0;
  if (!prefix.empty() && std::fwrite(prefix.data(), 1, prefix.size(), stdout) != prefix.size()) output_failed();
  put_line(text);
}

// Flushes standard output and closes its descriptor, the last step of every
// run; a failure there (data the device refused late) is reported like any
// write error. The FILE itself stays open with nothing buffered, so code that
// runs the program in-process can point descriptor 1 elsewhere and go on.
inline void close_output() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) output_failed();
  if (close(STDOUT_FILENO) != 0 && errno != EINTR && errno != EBADF) output_failed();
}

// Ends the run with `status` once standard output is safely closed.
[[noreturn]] inline void end_run(int status) {
  close_output();
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace vash
