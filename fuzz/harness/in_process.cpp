#include "in_process.h"

#include <spawn.h>
#include <sys/types.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

bool g_in_run = false;   // a run_captured body is executing
int g_exit_status = -1;  // status of the exit() that ended the current run, -1 while none did
long g_refused = 0;      // spawns refused since start
int g_capture_fd = -1;   // scratch file that stands in for standard output
int g_saved_stdout = -1; // the real standard output, restored after each run
int g_saved_stderr = -1; // the real standard error, while the programs' own is silenced
int g_null_fd = -1;      // /dev/null, standing in for the programs' standard error

void ensure_capture_file() {
  if (g_capture_fd >= 0) return;
  FILE* f = std::tmpfile();
  if (!f) {
    std::perror("fuzz harness: tmpfile");
    std::abort();
  }
  g_capture_fd = fileno(f);  // the FILE stays open for the whole process
}

void restore_streams() {
  std::fflush(stdout);
  std::cout.flush();
  std::fflush(stderr);
  std::cerr.flush();
  dup2(g_saved_stdout, STDOUT_FILENO);
  if (g_saved_stderr >= 0) dup2(g_saved_stderr, STDERR_FILENO);
}

}  // namespace

extern "C" {

// Present when a sanitizer runtime is linked: where its reports go.
void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

[[noreturn]] void __real_exit(int status);

[[noreturn]] void __wrap_exit(int status) {
  if (g_in_run) {
    // Remembered as well as thrown: a program whose main catches everything
    // turns the exception into its own "internal error" status, but the real
    // process would have ended here with `status`.
    if (g_exit_status < 0) g_exit_status = status;
    throw fuzz::ProcessExit{status};
  }
  __real_exit(status);
}

int __real_posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                        char* const[], char* const[]);
int __wrap_posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                        const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  if (!g_in_run) return __real_posix_spawnp(pid, file, actions, attr, argv, envp);
  ++g_refused;
  return ENOENT;
}

int __real_posix_spawn(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                       char* const[], char* const[]);
int __wrap_posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                       const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  if (!g_in_run) return __real_posix_spawn(pid, path, actions, attr, argv, envp);
  ++g_refused;
  return ENOENT;
}

pid_t __real_fork();
pid_t __wrap_fork() {
  if (!g_in_run) return __real_fork();
  // A forked copy of the fuzzer would run the rest of the harness twice; refuse
  // it the way a full process table does.
  ++g_refused;
  errno = EAGAIN;
  return -1;
}

FILE* __real_popen(const char*, const char*);
FILE* __wrap_popen(const char* command, const char* mode) {
  if (!g_in_run) return __real_popen(command, mode);
  ++g_refused;
  errno = EAGAIN;
  return nullptr;
}

}  // extern "C"

namespace fuzz {

long refused_spawns() { return g_refused; }

RunResult run_captured(const std::function<int()>& body) {
  ensure_capture_file();
  std::fflush(stdout);
  std::cout.flush();
  if (g_saved_stdout < 0) g_saved_stdout = dup(STDOUT_FILENO);
  // The programs' diagnostics would flood the fuzzer's log at thousands of runs
  // a second; they go to /dev/null unless FUZZ_VERBOSE is set. Sanitizer
  // reports keep the real standard error.
  static const bool quiet = std::getenv("FUZZ_VERBOSE") == nullptr;
  if (quiet && g_saved_stderr < 0) {
    g_saved_stderr = dup(STDERR_FILENO);
    g_null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (__sanitizer_set_report_fd) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(g_saved_stderr)));
  }
  std::fflush(stderr);
  if (quiet) dup2(g_null_fd, STDERR_FILENO);
  if (ftruncate(g_capture_fd, 0) != 0 || lseek(g_capture_fd, 0, SEEK_SET) != 0 ||
      dup2(g_capture_fd, STDOUT_FILENO) < 0) {
    std::perror("fuzz harness: redirect standard output");
    std::abort();
  }
  RunResult result;
  g_exit_status = -1;
  g_in_run = true;
  try {
    result.status = body();
  } catch (const ProcessExit& e) {
    result.status = e.status;
    result.exited = true;
  } catch (...) {
    g_in_run = false;
    restore_streams();
    throw;
  }
  g_in_run = false;
  if (g_exit_status >= 0) {
    result.status = g_exit_status;
    result.exited = true;
  }
  restore_streams();
  const off_t size = lseek(g_capture_fd, 0, SEEK_END);
  result.out.resize(size > 0 ? static_cast<size_t>(size) : 0);
  if (!result.out.empty() && pread(g_capture_fd, result.out.data(), result.out.size(), 0) < 0) {
    std::perror("fuzz harness: read captured output");
    std::abort();
  }
  return result;
}

}  // namespace fuzz
