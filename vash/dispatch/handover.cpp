// The child process of the hand-over. Our buffered output is flushed first, so
// an inherited standard error shows our lines before the child's. The pipe's
// ends are close-on-exec; the child's copy on its standard output (made by
// dup2) is not, so the child holds the only write end and end of file comes
// when it exits. The answer is held back until the child's status is known:
// a child that fails half-way must not leave half an answer on our output.
#include "handover.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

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

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Errors of process creation itself; every other spawn error comes from
// finding or executing the program.
bool is_creation_failure(int rc) { return rc == EAGAIN || rc == ENOMEM; }

// `program` in the folder of our own executable, or "" when that is unknown.
std::string beside_self(const char* program) {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string path(self, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1) + program;
}

// Starts `program` from PATH or, when PATH has none, from beside our
// executable. Returns the posix_spawn error of the last attempt (0: started).
int spawn(const char* program, char** argv, const posix_spawn_file_actions_t* actions, pid_t& pid) {
  int rc = posix_spawnp(&pid, program, actions, nullptr, argv, environ);
  if (rc != ENOENT || std::strchr(program, '/') != nullptr) return rc;
  const std::string beside = beside_self(program);
  if (beside.empty()) return rc;
  return posix_spawn(&pid, beside.c_str(), actions, nullptr, argv, environ);
}

std::string spawn_failure(int rc) {
  if (rc == ENOENT) return "not found on PATH or beside vash-orvix";
  return std::string("cannot start it: ") + std::strerror(rc);
}

// Why a finished child gave no answer, or "" when it gave one.
std::string exit_failure(int status, const std::string& text) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    return "it was ended by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
  }
  if (!WIFEXITED(status)) return "it ended abnormally";
  if (WEXITSTATUS(status) != 0) return "it exited with status " + std::to_string(WEXITSTATUS(status));
  if (text.empty()) return "it wrote no answer";
  return "";
}

}  // namespace

Problem handover_problem(Problem problem) { return problem == DS_ID ? DC_ID : problem; }

std::vector<std::string> handover_words(const char* program, Problem problem, const std::string& query_name,
                                        const std::string& path, const std::string& format) {
  std::vector<std::string> words = {program, "-p", problem_to_string(handover_problem(problem)), "-a", query_name,
                                    "-f", path};
  if (format == "apx" || format == "tgf") words.insert(words.end(), {"--fo", format});
  return words;
}

HandOverResult hand_over(const char* program, Problem problem, const std::string& query_name,
                         const std::string& path, ChildOutput output, const std::string& format) {
  std::vector<std::string> words = handover_words(program, problem, query_name, path, format);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::fflush(stdout);
  std::fflush(stderr);
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) != 0) return {HandOverStatus::not_created, ""};
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    close(fds[0]);
    close(fds[1]);
    return {HandOverStatus::not_created, ""};
  }
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int rc = spawn(program, argv.data(), &actions, pid);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);

  std::string text;
  int status = 0;
  if (rc == 0) {
    text = read_all(fds[0]);
    status = wait_for(pid);
  }
  close(fds[0]);
  if (rc != 0) {
    if (is_creation_failure(rc)) return {HandOverStatus::not_created, ""};
    return {HandOverStatus::no_answer, spawn_failure(rc)};
  }
  if (std::string why = exit_failure(status, text); !why.empty()) return {HandOverStatus::no_answer, why};
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (output == ChildOutput::captured) std::fputc('\n', stdout);
  std::fflush(stdout);
  return {HandOverStatus::answered, ""};
}

}  // namespace vash
