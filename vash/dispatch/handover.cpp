// The child process of the hand-over. Our buffered output is flushed first, so
// an inherited stream shows our lines before the child's. In captured mode the
// pipe's ends are close-on-exec; the child's copy on its standard output (made
// by dup2) is not, so the child holds the only write end and end of file comes
// when it exits.
#include "handover.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

extern char** environ;

namespace vash {

namespace {

// Everything the child writes, bytes unchanged (NUL bytes included).
std::string read_all(int fd) {
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return text;
    }
  }
}

void wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Errors of process creation itself; every other spawn error comes from
// finding or executing the program.
bool is_creation_failure(int rc) { return rc == EAGAIN || rc == ENOMEM; }

}  // namespace

bool hand_over(const char* program, Problem problem, int32_t query, const std::string& path,
               ChildOutput output) {
  std::vector<std::string> words = {program, "-p", problem_to_string(problem), "-a",
                                    std::to_string(static_cast<int64_t>(query) + 1), "-f", path};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::fflush(stdout);
  std::fflush(stderr);
  const bool captured = output == ChildOutput::captured;
  int fds[2] = {-1, -1};
  if (captured && pipe2(fds, O_CLOEXEC) != 0) return false;

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    if (captured) {
      close(fds[0]);
      close(fds[1]);
    }
    return false;
  }
  if (captured) posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (captured) close(fds[1]);

  std::string text;
  if (rc == 0) {
    if (captured) text = read_all(fds[0]);
    wait_for(pid);
  }
  if (captured) close(fds[0]);
  if (rc != 0 && is_creation_failure(rc)) return false;
  if (captured) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return true;
}

}  // namespace vash
