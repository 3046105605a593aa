// The child process of the hand-over. Our buffered output is flushed first, so
// an inherited standard error shows our lines before the child's. Every
// descriptor we open is close-on-exec; the child's copy of the pipe on its
// standard output (made by dup2) is not, so end of file comes when it and
// whatever it started have exited. The answer is held back until the child's
// status is known: a child that fails half-way must not leave half an answer
// on our output.
//
// While the child runs, SIGTERM, SIGINT and SIGHUP are blocked except inside
// ppoll(), which unblocks them atomically: a signal can only arrive while we
// wait, so it is never lost between a check and the wait. The handler only
// records the signal; the loop ends the child and then lets the signal end us.
//
// The child is watched without being reaped (waitid with WNOWAIT) until what
// it left behind is ended: its zombie keeps its process group's id from being
// given to another process meanwhile, so signalling the group never reaches a
// stranger. We are the subreaper of its tree during the hand-over, so a
// descendant that left the group (setsid) becomes our child when its parent
// dies, and is ended from our list of children. Cost when nothing is left
// (norra starts no process): a few system calls and one read of
// /proc/self/task/*/children, tens of microseconds.
#include "handover.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/af_file.h"
#include "shell/output.h"

namespace vash {

namespace {

constexpr int kForwarded[] = {SIGTERM, SIGINT, SIGHUP};  // signals that end the child with us
constexpr size_t kKeep = 64;  // bytes of the child's output kept: an answer is 4 at most

volatile sig_atomic_t g_signal = 0;  // the forwarded signal received during the hand-over, or 0

void record_signal(int sig) { g_signal = sig; }

// Errors of process creation itself; every other exec error comes from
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

std::string spawn_failure(int rc) {
  if (rc == ENOENT) return "not found on PATH or beside vash-orvix";
  return std::string("cannot start it: ") + std::strerror(rc);
}

// The signal dispositions and mask in force before the hand-over, restored
// after it (in the child before exec, in the parent once the child is gone).
struct SignalState {
  struct sigaction old_actions[3];  // per kForwarded entry
  sigset_t old_mask;                // the mask before we blocked kForwarded
};

void block_forwarded(SignalState& st) {
  sigset_t block;
  sigemptyset(&block);
  for (int sig : kForwarded) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &st.old_mask);
  g_signal = 0;
  struct sigaction act {};
  act.sa_handler = record_signal;
  sigemptyset(&act.sa_mask);
  for (size_t i = 0; i < 3; ++i) {
    sigaction(kForwarded[i], nullptr, &st.old_actions[i]);
    // An ignored signal (nohup's SIGHUP) stays ignored, for the child too.
    if (st.old_actions[i].sa_handler != SIG_IGN) sigaction(kForwarded[i], &act, nullptr);
  }
}

// Restores what block_forwarded() changed. A signal recorded meanwhile is sent
// again, so with the old (normally default) disposition it ends us as usual.
void restore_signals(const SignalState& st) {
  for (size_t i = 0; i < 3; ++i) sigaction(kForwarded[i], &st.old_actions[i], nullptr);
  if (g_signal != 0) raise(g_signal);  // pending while blocked; delivered by the line below
  sigprocmask(SIG_SETMASK, &st.old_mask, nullptr);
}

// In the child: back to the parent's dispositions and mask, die with the
// parent, the pipe as standard output, then exec. Only async-signal-safe calls
// (we are a fork of the parent). Writes errno to `err_fd` when exec fails.
[[noreturn]] void exec_child(const SignalState& st, pid_t parent, int out_fd, int err_fd, const char* program,
                             char** argv, const char* beside) {
  for (size_t i = 0; i < 3; ++i) sigaction(kForwarded[i], &st.old_actions[i], nullptr);
  sigprocmask(SIG_SETMASK, &st.old_mask, nullptr);
  setpgid(0, 0);
  // The death signal is armed now; a parent that died before this line is
  // seen by getppid() (we were re-parented), so no window is left open.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
  if (dup2(out_fd, STDOUT_FILENO) < 0) _exit(127);
  execvp(program, argv);
  int error = errno;
  if (error == ENOENT && beside[0] != '\0') {
    execv(beside, argv);
    error = errno;
  }
  while (write(err_fd, &error, sizeof error) < 0 && errno == EINTR) {
  }
  _exit(127);
}

// The errno the child reported for a failed exec, or 0 once exec succeeded
// (the close-on-exec descriptor then reaches end of file without data).
int exec_error(int fd) {
  int error = 0;
  ssize_t n;
  while ((n = read(fd, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// Milliseconds until `deadline` for ppoll, capped at `cap_ms`; -1 waits for ever.
bool timeout_of(RunClock::time_point deadline, int64_t cap_ms, timespec& ts) {
  int64_t ms = cap_ms;
  if (deadline != RunClock::time_point::max()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - RunClock::now()).count();
    ms = cap_ms < 0 ? left : std::min<int64_t>(cap_ms, left);
    ms = std::max<int64_t>(ms, 0);
  }
  if (ms < 0) return false;
  ts.tv_sec = static_cast<time_t>(ms / 1000);
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
  return true;
}

// True once the child has ended (it stays a zombie: see the head of the file).
bool exited(pid_t pid, bool block = false) {
  siginfo_t info{};
  int r;
  while ((r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG))) < 0 &&
         errno == EINTR) {
  }
  return r < 0 || info.si_pid == pid;  // an error (no such child) counts as ended
}

// SIGTERM to the child's group, SIGKILL after kKillGrace if it still runs;
// returns once it has ended.
void end_child(pid_t pid, const sigset_t& wait_mask) {
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);  // in case its group could not be made
  const RunClock::time_point give_up = RunClock::now() + kKillGrace;
  while (!exited(pid)) {
    if (RunClock::now() >= give_up) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      exited(pid, true);
      return;
    }
    const timespec slice{0, 2000000};
    ppoll(nullptr, 0, &slice, &wait_mask);
  }
}

// Our children but `keep` (the hand-over's child, a zombie by now): the
// descendants of its tree whose parents died, re-parented to us.
std::vector<pid_t> adopted_children(pid_t keep) {
  std::vector<pid_t> pids;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return pids;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream list(std::string("/proc/self/task/") + task->d_name + "/children");
    pid_t pid = 0;
    while (list >> pid)
      if (pid != keep) pids.push_back(pid);
  }
  closedir(tasks);
  return pids;
}

// Reaps every ended child of ours but `keep`.
void reap_adopted(pid_t keep) {
  for (pid_t pid : adopted_children(keep)) {
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) < 0 && errno == EINTR) {
    }
  }
}

// Sends `sig` to the child's group and to every adopted child and its own
// group; true when any adopted child is still there. With the child ended
// and us as subreaper, every live process of its tree is an adopted child or
// a descendant of one, so no adopted child means nothing is left (the group
// itself always answers kill(): the child's zombie is in it).
bool signal_leftovers(pid_t group, int sig) {
  const std::vector<pid_t> adopted = adopted_children(group);
  if (adopted.empty()) return false;
  kill(-group, sig);
  for (pid_t pid : adopted) {
    kill(-pid, sig);  // the group it made with setsid, if any
    kill(pid, sig);
  }
  return true;
}

// Ends whatever the child's tree left running once the child has ended:
// SIGTERM, then SIGKILL from kKillGrace on, until nothing is left (at most
// kKillGrace + 1 s, so a process that cannot die never holds the run).
void end_leftovers(pid_t group, const sigset_t& wait_mask) {
  reap_adopted(group);
  if (!signal_leftovers(group, SIGTERM)) return;
  const RunClock::time_point kill_from = RunClock::now() + kKillGrace;
  const RunClock::time_point give_up = kill_from + std::chrono::seconds(1);
  for (;;) {
    reap_adopted(group);
    const RunClock::time_point now = RunClock::now();
    if (!signal_leftovers(group, now >= kill_from ? SIGKILL : 0) || now >= give_up) return;
    const timespec slice{0, 1000000};
    ppoll(nullptr, 0, &slice, &wait_mask);
  }
}

// What a watched child left: its status and output, or why we stopped watching.
struct Watch {
  bool timed_out = false;  // the deadline passed first; the child was ended
  int status = 0;          // wait status, filled in once the child is reaped
  std::string head;        // the first kKeep bytes it wrote
  size_t total = 0;        // how many bytes it wrote in all
};

// Reads the child's output until end of file and waits for its end, both
// until `deadline`. Ends the child on the deadline or a forwarded signal.
// Leaves the child unreaped.
Watch watch(pid_t pid, int fd, RunClock::time_point deadline, const sigset_t& wait_mask) {
  Watch w;
  bool open = true;
  for (;;) {
    if (g_signal != 0) {
      end_child(pid, wait_mask);
      return w;
    }
    if (!open && exited(pid)) return w;
    if (passed(deadline)) {
      end_child(pid, wait_mask);
      w.timed_out = true;
      return w;
    }
    // With the pipe open, wait on it; once closed, check the child every ms.
    timespec ts{};
    const bool bounded = timeout_of(deadline, open ? -1 : 1, ts);
    pollfd p{fd, POLLIN, 0};
    const int ready = ppoll(open ? &p : nullptr, open ? 1 : 0, bounded ? &ts : nullptr, &wait_mask);
    if (ready <= 0 || !open) continue;  // EINTR, a time-out or a slice: the checks above decide
    char buf[65536];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      const size_t got = static_cast<size_t>(n);
      if (w.head.size() < kKeep) w.head.append(buf, std::min(got, kKeep - w.head.size()));
      w.total += got;
    } else if (n == 0 || errno != EINTR) {
      open = false;
    }
  }
}

// Why a finished child gave no answer, or "" when it gave one.
std::string exit_failure(const Watch& w) {
  if (w.timed_out) return "it did not answer within the time limit";
  if (WIFSIGNALED(w.status)) {
    const int sig = WTERMSIG(w.status);
    return "it was ended by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
  }
  if (!WIFEXITED(w.status)) return "it ended abnormally";
  if (WEXITSTATUS(w.status) != 0) return "it exited with status " + std::to_string(WEXITSTATUS(w.status));
  if (w.total == 0) return "it wrote no answer";
  if (w.head == "YES\n" || w.head == "NO\n") return "";
  constexpr size_t kShown = 40;  // bytes quoted in the message
  std::string why = "it printed \"" + printable(std::string_view(w.head).substr(0, kShown)) + "\"";
  if (w.total > kShown) why += "... (" + std::to_string(w.total) + " bytes)";
  return why + " instead of YES or NO and a line feed";
}

}  // namespace

std::string printable(std::string_view bytes) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (const char byte : bytes) {
    const unsigned char c = static_cast<unsigned char>(byte);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// ",phase=..,stable=..,admissible=..": what the exact engine knew.
std::string engine_facts(const ExactProgress& p) {
  static const char* const phases[] = {"none",  "region", "admissible", "attacker",
                                       "stable", "range",  "ideal",      "counterexample"};
  static const char* const stable[] = {"unknown", "found", "none"};
  return std::string(",phase=") + phases[static_cast<int>(p.phase)] + ",stable=" + stable[static_cast<int>(p.stable)] +
         ",admissible=" + (p.admissible ? "found" : "unknown");
}

std::string facts_text(const RouteFacts& f) {
  static const char* const routes[] = {"credulous", "skeptical", "depth", "exact"};
  static const char* const budgets[] = {"steps", "time", "both", "none"};
  static const char* const outcomes[] = {"skipped", "found", "refuted", "stopped"};
  return std::string("route=") + routes[static_cast<int>(f.route)] + ",budget=" +
         budgets[static_cast<int>(f.budget)] + ",steps=" + std::to_string(std::max<int64_t>(f.steps, 0)) +
         ",query=" + outcomes[static_cast<int>(f.query)] + ",attackers=" + outcomes[static_cast<int>(f.attackers)] +
         (f.route == FactRoute::exact ? engine_facts(f.engine) : std::string()) +
         (f.defence != FactOutcome::skipped ? std::string(",defence=") + outcomes[static_cast<int>(f.defence)]
                                            : std::string());
}

FactOutcome search_outcome(int result) {
  return result > 0 ? FactOutcome::found : result == 0 ? FactOutcome::refuted : FactOutcome::stopped;
}

Problem handover_problem(Problem problem) {
  if (problem == DS_ID) return DC_ID;
  if (problem == DC_STG) return DC_SST;
  if (problem == DS_STG) return DS_SST;
  return problem;
}

std::vector<std::string> handover_words(const char* program, Problem problem, const std::string& query_name,
                                        const std::string& path, const std::string& format,
                                        const std::string& facts) {
  std::vector<std::string> words = {program, "-p", problem_to_string(handover_problem(problem)), "-a", query_name,
                                    "-f", path};
  if (format == "apx" || format == "tgf") words.insert(words.end(), {"--fo", format});
  if (!facts.empty()) words.insert(words.end(), {"--handover-facts", facts});
  return words;
}

// Why no pipe or process could be made: the call and the system's reason.
std::string creation_failure(const char* what, int error) {
  return std::string("no ") + what + " can be made: " + std::strerror(error);
}

HandOverResult hand_over(const char* program, Problem problem, const std::string& query_name,
                         const std::string& path, ChildOutput output, const std::string& format,
                         RunClock::time_point deadline, const FileIdentity& source,
                         const std::string& facts) {
  // The child is to read the file we read: not started when the path already
  // names another file or the file was rewritten since.
  auto changed = [&] {
    FileIdentity now;
    return source.known() && (!identity_of(path, now) || !(now == source));
  };
  if (changed()) return {HandOverStatus::file_changed, ""};
  std::vector<std::string> words = handover_words(program, problem, query_name, path, format, facts);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string beside = std::strchr(program, '/') == nullptr ? beside_self(program) : "";

  std::fflush(stdout);
  std::fflush(stderr);
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return {HandOverStatus::not_created, creation_failure("pipe", errno)};
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    const int e = errno;
    close(out_pipe[0]);
    close(out_pipe[1]);
    return {HandOverStatus::not_created, creation_failure("pipe", e)};
  }
  // Orphans of the child's tree come to us, not to init, until it is swept.
  int was_subreaper = 0;
  prctl(PR_GET_CHILD_SUBREAPER, &was_subreaper);
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  SignalState st;
  block_forwarded(st);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) exec_child(st, parent, out_pipe[1], err_pipe[1], program, argv.data(), beside.c_str());
  const int fork_error = errno;
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    prctl(PR_SET_CHILD_SUBREAPER, was_subreaper);
    restore_signals(st);
    return {HandOverStatus::not_created, creation_failure("process", fork_error)};
  }
  // Also closes the race with the child's own setpgid: kill(-pid) needs the group.
  setpgid(pid, pid);
  const int rc = exec_error(err_pipe[0]);
  close(err_pipe[0]);
  Watch w;
  if (rc == 0) {
    w = watch(pid, out_pipe[0], deadline, st.old_mask);
    end_leftovers(pid, st.old_mask);
  }
  while (waitpid(pid, &w.status, 0) < 0 && errno == EINTR) {
  }
  close(out_pipe[0]);
  prctl(PR_SET_CHILD_SUBREAPER, was_subreaper);
  restore_signals(st);  // a forwarded signal ends us here
  if (rc != 0) {
    if (is_creation_failure(rc)) return {HandOverStatus::not_created, creation_failure("process", rc)};
    return {HandOverStatus::no_answer, spawn_failure(rc)};
  }
  // Checked after the child's end as well: a file replaced while it ran may
  // be what it read.
  if (changed()) return {HandOverStatus::file_changed, ""};
  if (std::string why = exit_failure(w); !why.empty()) return {HandOverStatus::no_answer, why};
  put_bytes(output == ChildOutput::captured ? w.head + "\n" : w.head);
  return {HandOverStatus::answered, ""};
}

}  // namespace vash
