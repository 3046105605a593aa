// The hand-over's process and file safety, end to end: norra must answer about
// the file vash-orvix read, and nothing norra started outlives the hand-over,
// be it a child that ignores SIGTERM or one that left the process group with
// setsid. The stand-in norra scripts below do the harm themselves, at the
// moment that matters (after vash-orvix read the file, before norra reads it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run_process.h"

namespace {

using testing_support::built_program;
using testing_support::ProcessResult;
using testing_support::RunOptions;
using testing_support::TempDir;

const char* const kMutual = "p af 2\n1 2\n2 1\n";  // 1 <-> 2: undecided by the grounded step
const char* const kOther = "p af 2\n2 1\n";        // 1 attacked by the unattacked 2: DC-CO of 1 is NO

// True when no process `pid` exists or it is a zombie (its parent will reap it).
bool gone_now(pid_t pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

std::vector<pid_t> read_pids(const std::string& file) {
  std::ifstream in(file);
  std::vector<pid_t> pids;
  pid_t pid = 0;
  while (in >> pid) pids.push_back(pid);
  return pids;
}

class HandOverSafety : public ::testing::Test {
 protected:
  // A stand-in norra whose shell `body` runs first on PATH.
  void norra(const std::string& body) {
    const std::string script = dir_.write("bin/norra", "#!/bin/sh\n" + body);
    chmod(script.c_str(), 0755);
  }
  ProcessResult run(const std::vector<std::string>& args) {
    RunOptions options;
    options.env_set = {"PATH=" + dir_.path() + "/bin:/usr/bin:/bin"};
    return testing_support::run_process(built_program("vash-orvix"), args, options);
  }

  TempDir dir_;
};

// The input replaced by `mv` or rewritten in place after vash-orvix read it
// and before norra reads it: norra answers about other bytes, so its answer
// is dropped and the run fails as a file changed while read. The real norra
// then reads the file, so without the check the answer would flip to NO.
TEST_F(HandOverSafety, AFileChangedBetweenTheTwoReadsGivesNoAnswer) {
  const std::string file = dir_.write("f.i23", kMutual);
  const std::string other = dir_.write("other.i23", kOther);
  const std::string real = built_program("norra");
  struct Case {
    const char* what;
    std::string change;  // shell commands run before the real norra
    std::string out, err;
    int status;
  };
  const std::string changed = "vash-orvix: " + file + ": changed while being read\n";
  // What the real norra says of the file as it was read, told what the
  // credulous search of -limit 0 found (nothing: it stopped at once).
  const ProcessResult alone = testing_support::run_process(
      real, {"-p", "DC-CO", "-a", "1", "-f", file, "--handover-facts",
             "route=credulous,budget=steps,steps=0,query=stopped,attackers=skipped"});
  ASSERT_EQ(alone.status, 0);
  const Case cases[] = {
      {"unchanged", "", alone.out, "", 0},
      {"another file moved over it", "mv '" + other + "' '" + file + "'\n", "", changed, 1},
      {"rewritten in place", "printf 'p af 2\\n2 1\\n' > '" + file + "'\n", "", changed, 1},
      {"its time stamp moved", "touch -d '2001-01-01' '" + file + "'\n", "", changed, 1},
  };

  for (const Case& c : cases) {
    dir_.write("f.i23", kMutual);
    dir_.write("other.i23", kOther);
    norra(c.change + "exec '" + real + "' \"$@\"\n");
    const ProcessResult r = run({"-p", "DC-CO", "-f", file, "-a", "1", "-limit", "0"});
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
  }
  // Moved away, another file read under its name, moved back before norra
  // ends: the same inode, size and modification time are back, the
  // status-change time is not.
  dir_.write("f.i23", kMutual);
  dir_.write("other.i23", kOther);
  norra("mv '" + file + "' '" + file + ".away'\nmv '" + other + "' '" + file + "'\n'" + real + "' \"$@\" > '" +
        dir_.path() + "/said'\nmv '" + file + ".away' '" + file + "'\ncat '" + dir_.path() + "/said'\n");
  const ProcessResult r = run({"-p", "DC-CO", "-f", file, "-a", "1", "-limit", "0"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, changed);
  EXPECT_EQ(r.status, 1);
}

// What a stand-in norra starts in the background and then leaves: a child
// that ignores SIGTERM, and one that made a session of its own (setsid). Its
// pids go to PIDS before norra answers (or blocks, ignoring SIGTERM too).
std::string leftovers_body(const std::string& pids, const std::string& then) {
  return "trap '' TERM\n"
         "sleep 60 > /dev/null 2>&1 &\necho $! >> '" + pids + "'\n"
         "setsid sleep 60 > /dev/null 2>&1 &\necho $! >> '" + pids + "'\n"
         "setsid sh -c 'sleep 60 & echo $! >> \"$0\"; wait' '" + pids + "' > /dev/null 2>&1 &\n"
         "echo $! >> '" + pids + "'\n"
         "while [ $(wc -l < '" + pids + "') -lt 4 ]; do sleep 0.01; done\n" + then;
}

// At the end of a hand-over that answered, and of one ended by a signal to
// vash-orvix, nothing the stand-in started is left.
TEST_F(HandOverSafety, NothingNorraStartedOutlivesTheHandOver) {
  const std::string file = dir_.write("f.i23", kMutual);
  const std::string pids = dir_.path() + "/pids";

  // The answering route: norra answers and exits, its children stay behind.
  norra(leftovers_body(pids, "echo YES\n"));
  const ProcessResult r = run({"-p", "DC-CO", "-f", file, "-a", "1", "-limit", "0"});
  EXPECT_EQ(r.out, "YES\n");
  EXPECT_EQ(r.status, 0);
  std::vector<pid_t> started = read_pids(pids);
  EXPECT_EQ(started.size(), 4u);
  for (pid_t pid : started) {
    EXPECT_TRUE(gone_now(pid)) << "left running: " << pid;
    if (!gone_now(pid)) kill(pid, SIGKILL);
  }

  // Signals to vash-orvix: norra, ignoring SIGTERM, blocks; everything goes,
  // then vash-orvix ends by the signal.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    std::filesystem::remove(pids);
    const std::string ready = pids + ".ready";
    std::filesystem::remove(ready);
    norra(leftovers_body(pids, "touch '" + ready + "'\nexec sleep 60\n"));
    std::vector<std::string> words = {built_program("vash-orvix"), "-p", "DC-CO", "-f", file, "-a", "1", "-limit", "0"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string path = "PATH=" + dir_.path() + "/bin:/usr/bin:/bin";
    std::vector<char*> envp = {path.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    for (int i = 0; i < 2000 && !std::filesystem::exists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // norra is in its exec of sleep
    started = read_pids(pids);
    ASSERT_EQ(started.size(), 4u) << sig;
    ASSERT_EQ(kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
    for (pid_t p : started) {
      EXPECT_TRUE(gone_now(p)) << "signal " << sig << " left running: " << p;
      if (!gone_now(p)) kill(p, SIGKILL);
    }
  }
}

}  // namespace
