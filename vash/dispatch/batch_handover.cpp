// The batch child. Writes go through a pipe whose reader may be gone, so
// SIGPIPE is ignored while we write to it (a failed write is a reason, not
// our death). Reading polls until the query's deadline.
#include "batch_handover.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "handover.h"

namespace vash {

namespace {

// Keeps a single norra child alive across queries and talks to it over two pipes, one line out and
// one line back at a time. ask_batch_norra starts it when first needed, writes the query line and
// polls for the reply until the deadline. The state sits in the one Child that child() returns, so
// the problem, path and format of the starting call hold for later queries too. Once a start, a
// write, a read or the form of a reply fails, failed is set and later calls return false at once.
struct Child {
  pid_t pid = -1;        // the child, -1 before the start
  int to = -1;           // its standard input
  int from = -1;         // its standard output
  bool failed = false;   // it failed once: every later query fails too
  std::string pending;   // bytes read past the last answer line
};

Child& child() {
  static Child c;
  return c;
}

// Folder of our own executable, with a trailing slash, or "".
std::string own_folder() {
  char self[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string path(self, static_cast<size_t>(n));
  // For "/opt/bin/vash-orvix" the last slash is at 8, so the 9 characters "/opt/bin/" remain.
  return path.substr(0, path.rfind('/') + 1);
}

bool start(Child& c, Problem problem, const std::string& path, const std::string& format, std::string& reason) {
  std::vector<std::string> words = {"norra", "-p", problem_to_string(handover_problem(problem)), "-f", path};
  if (format == "apx" || format == "tgf") words.insert(words.end(), {"--fo", format});
  words.insert(words.end(), {"--queries", "-"});
  std::vector<char*> argv;
  // These pointers lead into the strings of words, so words must not change between here and the
  // exec calls.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string beside = own_folder() + "norra";
  int in_pipe[2], out_pipe[2];
  // With O_CLOEXEC the program keeps only the two dup2 copies; an inherited write end of its own
  // input would hide the end of input from it.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return reason = "cannot start it: " + std::string(std::strerror(errno)), false;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]), close(in_pipe[1]);
    return reason = "cannot start it: " + std::string(std::strerror(errno)), false;
  }
  // Taken before the fork: if we die before the child's prctl call, no death signal would follow,
  // and the changed getppid tells the child to exit.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(in_pipe[0]), close(in_pipe[1]), close(out_pipe[0]), close(out_pipe[1]);
    return reason = "cannot start it: " + std::string(std::strerror(errno)), false;
  }
  if (pid == 0) {
    setpgid(0, 0);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    execvp("norra", argv.data());
    // The copy beside our executable is tried only when PATH has none; a norra that is found but
    // cannot be run gives 126.
    if (errno == ENOENT) execv(beside.c_str(), argv.data());
    _exit(errno == ENOENT ? 127 : 126);
  }
  // Set on both sides of the fork, so the group exists before finish signals it, whichever process
  // runs first.
  setpgid(pid, pid);
  close(in_pipe[0]);
  // While we held this write end, read_line would never see the end of the output after the child
  // exits.
  close(out_pipe[1]);
  c.pid = pid;
  c.to = in_pipe[1];
  c.from = out_pipe[0];
  return true;
}

// Ends the child (SIGTERM to its group, SIGKILL after the grace) and reaps it;
// returns how it ended, for the reason text.
std::string finish(Child& c) {
  if (c.to >= 0) close(c.to);
  if (c.from >= 0) close(c.from);
  c.to = c.from = -1;
  int status = 0;
  std::string how;
  if (c.pid > 0) {
    // A child that has already ended is reaped here without a signal, so its own status reaches
    // the reason text.
    pid_t r = waitpid(c.pid, &status, WNOHANG);
    if (r == 0) {
      kill(-c.pid, SIGTERM);
      const RunClock::time_point until = RunClock::now() + kKillGrace;
      while ((r = waitpid(c.pid, &status, WNOHANG)) == 0 && RunClock::now() < until) usleep(5000);
      if (r == 0) {
        kill(-c.pid, SIGKILL);
        r = waitpid(c.pid, &status, 0);
      }
    }
    if (r == c.pid && WIFEXITED(status)) {
      const int code = WEXITSTATUS(status);
      how = code == 127 ? "not found on PATH or beside vash-orvix" : "it exited with status " + std::to_string(code);
    } else if (r == c.pid && WIFSIGNALED(status)) {
      how = "it was ended by signal " + std::to_string(WTERMSIG(status));
    }
  }
  c.pid = -1;
  c.failed = true;
  return how;
}

// A pipe may take only part of the bytes, so the loop goes on from done; false means that some
// were not written.
bool write_all(int fd, const std::string& bytes) {
  struct sigaction ignore{}, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  sigaction(SIGPIPE, &old, nullptr);
  return done == bytes.size();
}

// Reads up to the next line feed; "" with `timed_out` or at the end of the output.
bool read_line(Child& c, RunClock::time_point deadline, std::string& line, bool& timed_out) {
  timed_out = false;
  char buffer[4096];
  for (;;) {
    // One read can bring more than a line: "a YES\nb" yields "a YES" and leaves "b" pending for
    // the next call.
    if (const size_t end = c.pending.find('\n'); end != std::string::npos) {
      line = c.pending.substr(0, end);
      c.pending.erase(0, end + 1);
      return true;
    }
    // -1 lets poll wait without limit; otherwise the time left is worked out anew each round, so
    // interruptions and partial lines do not extend the deadline.
    int wait_ms = -1;
    if (deadline != RunClock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - RunClock::now()).count();
      if (left <= 0) return timed_out = true, false;
      wait_ms = static_cast<int>(std::min<int64_t>(left, INT_MAX));
    }
    pollfd p{c.from, POLLIN, 0};
    const int r = poll(&p, 1, wait_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return timed_out = true, false;
    const ssize_t n = read(c.from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of output or an error: false with timed_out still false, which lets the caller tell it
    // from a timeout.
    if (n <= 0) return false;
    c.pending.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

bool ask_batch_norra(Problem problem, const std::string& query_name, const std::string& path,
                     const std::string& format, const std::string& facts, RunClock::time_point deadline,
                     std::string& answer, std::string& reason) {
  Child& c = child();
  if (c.failed) return reason = "it failed on an earlier query", false;
  // Nothing has been sent yet, so the child stays in step and is left running.
  if (passed(deadline)) return reason = "it did not answer within the time limit", false;
  if (c.pid < 0 && !start(c, problem, path, format, reason)) return c.failed = true, false;
  std::string line;
  bool timed_out = false;
  if (!write_all(c.to, query_name + (facts.empty() ? "" : " " + facts) + "\n") || !read_line(c, deadline, line, timed_out)) {
    const std::string how = finish(c);
    // The timeout comes first because the status from finish may then only show our own signal.
    reason = timed_out ? "it did not answer within the time limit" : !how.empty() ? how : "it wrote no answer";
    return false;
  }
  const std::string expected = query_name + " ";
  // For query "a1" the line "a1 YES" passes, while "a10 YES" or "a1 yes" does not and ends the
  // child.
  if (line.compare(0, expected.size(), expected) == 0) {
    answer = line.substr(expected.size());
    if (answer == "YES" || answer == "NO") return true;
  }
  finish(c);
  reason = "it printed \"" + printable(line) + "\" instead of the query and YES or NO";
  return false;
}

}  // namespace vash
