// End-to-end tests of vash-orvix's command line: informational outputs, the
// validation order and its messages, the option-pair scan and the query check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run_process.h"

namespace {

using testing_support::built_program;
using testing_support::run_process;
using testing_support::TempDir;

// Both programs print the CMake project's version.
const std::string version = std::string("vash-orvix ") + VASH_VERSION + "\n";
const std::string banner = std::string("vash-orvix ") + VASH_VERSION + "\nby the vash-orvix developers\n";
const std::string formats = "[tgf,apx,i23]\n";
const std::string problems =
    "[DC-CO,DC-PR,DC-ST,DC-SST,DC-STG,DC-ID,DS-CO,DS-PR,DS-ST,DS-SST,DS-STG,DS-ID,SE-PR,SE-ST,SE-SST,SE-STG,"
    "SE-ID,DS-GR,DC-GR,SE-GR,EE-GR,SE-CO,DS-GR,DC-GR,SE-GR,EE-GR,SE-CO,DS-CO]\n";

struct Case {
  std::vector<std::string> args;  // "FILE" is replaced by the fixture's path
  std::string out;                // exact standard output
  int status;                     // exit status
  std::string err = "";           // exact standard error
};

std::string warning(const std::string& word) {
  return "vash-orvix: warning: unknown option '" + word + "' (its value is ignored; see -h)\n";
}

// Runs every case against one fixture.
void run_cases(const std::string& fixture, const std::vector<Case>& cases) {
  TempDir dir;
  const std::string file = dir.write("af.i23", fixture);
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    std::string shown;
    for (std::string& a : args) {
      shown += " '" + a + "'";
      if (a == "FILE") a = file;
    }
    SCOPED_TRACE("vash-orvix" + shown);
    const auto r = run_process(built_program("vash-orvix"), args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.signal, 0);
  }
}

TEST(CommandLine, InformationalOutputs) {
  run_cases("p af 3\n1 2\n", {
      {{}, banner, 0},
      {{"-sd", "asc_in"}, banner, 0},
      {{"-sd", "asc_in", "-limit", "5"}, banner, 0},
      {{"--formats"}, formats, 0},
      {{"-V"}, version, 0},
      {{"--version"}, version, 0},
      {{"-sd", "x", "-V", "-p"}, version, 0},         // taken when reached, even as the last word
      {{"-p", "SE-GR", "-f", "FILE", "--version"}, version, 0},
      {{"-p", "-V"}, "File specification is missing (parameter '-f')\n", 1},  // a value is only a value
      {{"-sd", "x", "--formats"}, formats, 0},
      {{"--formats", "-p"}, formats, 0},              // taken when reached, even without a value
      {{"-p", "SE-GR", "-f", "FILE", "--formats"}, formats, 0},
      {{"--problems"}, problems, 0},
      {{"-f", "FILE", "--problems", "-p"}, problems, 0},
      {{"--problems", "--formats"}, problems, 0},     // later words are not read
      {{"-x", "--formats", "--problems", "y"}, problems, 0, warning("-x")},  // "--formats" sits in a value position
  });
}

TEST(CommandLine, ValidationOrderAndMessages) {
  const std::string no_p = "Problem specification is missing (parameter '-p')\n";
  const std::string no_f = "File specification is missing (parameter '-f')\n";
  const std::string unsupported = "Problem not supported by this solver\n";
  const std::string bad_format = "File format not supported by this solver\n";
  const std::string no_query = "The problem requires the specification of a query argument (using '-a')\n";
  run_cases("p af 3\n1 2\n", {
      {{"-f", "FILE"}, no_p, 1},
      {{"-a", "1"}, no_p, 1},
      {{"-fo", "i23", "-sd", "x"}, no_p, 1},
      {{"-pX", "SE-GR", "-f", "FILE"}, no_p, 1, warning("-pX")},  // only the exact word is "-p"
      {{"-P", "SE-GR", "-f", "FILE"}, no_p, 1, warning("-P")},
      {{"-p", "SE-GR"}, no_f, 1},
      {{"-p", "SE-GR", "-f", ""}, no_f, 1},
      {{"-p", "nonsense"}, no_f, 1},                   // the file message comes first
      {{"-p", "--formats"}, no_f, 1},                  // "--formats" is only -p's value here
      {{"-p", "EE-ID", "-f", "FILE"}, unsupported, 1},
      {{"-p", "EE-PR", "-f", "FILE"}, unsupported, 1},
      {{"-p", "se-gr", "-f", "FILE"}, unsupported, 1},
      {{"-p", "", "-f", "FILE"}, unsupported, 1},
      {{"-p", "SE-GR", "-f", "FILE", "-fo", "xyz"}, bad_format, 1},
      {{"-p", "SE-GR", "-f", "FILE", "-fo", "I23"}, bad_format, 1},
      {{"-p", "DS-PR", "-f", "FILE", "-fo", ""}, bad_format, 1},
      {{"-p", "SE-GR", "-f", "/nonexistent/af.i23"}, "File could not be opened.\n", 1},
      {{"-p", "SE-GR", "-f", "/nonexistent/af.i23", "-fo", "xyz"}, bad_format, 1},
      {{"-p", "DC-PR", "-f", "FILE"}, no_query, 1},
      {{"-p", "DS-GR", "-f", "FILE", "-a", ""}, no_query, 1},
      {{"-p", "SE-GR", "-f", "FILE", "-p"}, "Missing value for option '-p'\n", 1},
      {{"-p", "SE-GR", "-f", "FILE", "-limit"}, "Missing value for option '-limit'\n", 1},
  });
}

TEST(CommandLine, AcceptedVariants) {
  run_cases("p af 3\n1 2\n", {
      {{"-p", "SE-GR", "-f", "FILE", "-fo", "apx"}, "[1,3]\n", 0},
      {{"-p", "SE-GR", "-f", "FILE", "-fo", "tgf"}, "[1,3]\n", 0},
      {{"-p", "SE-GR", "-f", "FILE", "-a", "junk"}, "[1,3]\n", 0},    // the query is ignored
      {{"-p", "EE-ID", "-p", "SE-GR", "-f", "FILE"}, "[1,3]\n", 0},   // the last -p counts
      {{"-p", "SE-GR", "-f", "/nonexistent", "-f", "FILE"}, "[1,3]\n", 0},
      {{"-f", "FILE", "-sd", "asc_in", "-p", "SE-CO"}, "[1,3]\n", 0},
      {{"-f", "FILE", "-p", "EE-GR"}, "[[1,3]]\n", 0},
  });
}

// Argument 1 attacks itself and 2..6, 8, 9; 7 and 10 are unattacked. So a query
// that lands one argument off the intended one flips the DC-GR answer.
TEST(CommandLine, QueryNumeralSelectsArgument) {
  run_cases("p af 10\n1 1\n1 2\n1 3\n1 4\n1 5\n1 6\n1 8\n1 9\n", {
      {{"-p", "DC-GR", "-f", "FILE", "-a", "007"}, "YES\n", 0},
      {{"-p", "DC-GR", "-f", "FILE", "-a", "7"}, "YES\n", 0},
      {{"-p", "DC-GR", "-f", "FILE", "-a", "8"}, "NO\n", 0},
      {{"-p", "DC-GR", "-f", "FILE", "-a", "10"}, "YES\n", 0},
      {{"-p", "DC-GR", "-f", "FILE", "-a", "9"}, "NO\n", 0},
      {{"-p", "DC-GR", "-f", "FILE", "-a", "1"}, "NO\n", 0},
      {{"-p", "DS-GR", "-f", "FILE", "-a", "0010"}, "YES\n", 0},
  });
}

TEST(CommandLine, QueryOutsideFrameworkIsRejected) {
  std::vector<Case> cases;
  for (const char* q : {"0", "000", "6", "-1", "+1", " 1", "1 ", "1a", "0x1", "4294967297", "99999999999999999999"})
    cases.push_back({{"-p", "DC-CO", "-f", "FILE", "-a", q},
                     "Query argument '" + std::string(q) + "' is not an argument of the framework (1..5)\n", 1});
  run_cases("p af 5\n1 2\n", cases);
}

TEST(CommandLine, QueryOnEmptyFrameworkIsRejected) {
  run_cases("p af 0\n", {
      {{"-p", "DS-PR", "-f", "FILE", "-a", "1"}, "Query argument '1' is not an argument of the framework (1..0)\n", 1},
      {{"-p", "SE-GR", "-f", "FILE"}, "[]\n", 0},
      {{"-p", "EE-GR", "-f", "FILE"}, "[[]]\n", 0},
  });
}

// A misspelt option keeps today's run (harnesses pass words of their own) but
// is named once on standard error; known words, the search's included, are not.
TEST(CommandLine, UnknownWordsAreNamedOnce) {
  run_cases("p af 3\n1 2\n", {
      {{"-p", "SE-GR", "-f", "FILE", "-limt", "10"}, "[1,3]\n", 0, warning("-limt")},
      {{"-p", "SE-GR", "-f", "FILE", "--limit", "10", "--fo", "apx"}, "[1,3]\n", 0, warning("--limit")},
      {{"-p", "SE-GR", "-f", "FILE", "--fo", "xyz"}, "File format not supported by this solver\n", 1},
      // A word quoted in a message is cut to a readable length.
      {{"-p", "SE-GR", "-f", "FILE", "-" + std::string(100, 'x'), "1"}, "[1,3]\n", 0,
       warning("-" + std::string(39, 'x') + "...(101 bytes)")},
      {{"-p", "DC-CO", "-f", "FILE", "-a", std::string(100000, '1')},  // one word holds at most 128 KB
       "Query argument '" + std::string(40, '1') + "...(100000 bytes)' is not an argument of the framework (1..3)\n",
       1},
      {{"-p", "SE-GR", "-f", "FILE", "limit", "10"}, "[1,3]\n", 0, warning("limit")},
      {{"-p", "SE-GR", "-f", "FILE", "-limit", "10", "-time-limit", "5", "-mode", "0", "-idfs", "0", "-sd", "asc_in",
        "-sm", "asc_in", "-sdl", "asc", "-sound", "0", "-explain", "0"},
       "[1,3]\n", 0},
  });
}

TEST(CommandLine, HelpListsEveryOptionWithItsDefault) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-h"}, {"--help"}, {"-sd", "x", "-h", "-p"}, {"-p", "SE-GR", "--help"}}) {
    const auto r = run_process(built_program("vash-orvix"), args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.err, "") << args[0];
    EXPECT_EQ(r.out.rfind(std::string("vash-orvix ") + VASH_VERSION + "\nusage: vash-orvix -p PROBLEM -f FILE", 0), 0u)
        << r.out;
    for (const char* word : {"-p", "-f", "-a", "-fo", "--formats", "--problems", "-h", "-V", "-limit", "-time-limit",
                             "-mode", "-idfs", "-sd", "-sm", "-sdl", "-sound", "-explain"}) {
      const size_t at = r.out.find(std::string("\n  ") + word + " ");
      ASSERT_NE(at, std::string::npos) << word;
      const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
      if (word[1] != '-' && std::string(word) != "-h" && std::string(word) != "-V") {
        EXPECT_NE(line.find("[default: "), std::string::npos) << line;
      }
    }
  }
  // In a value position it is only a value.
  const auto r = run_process(built_program("vash-orvix"), {"-p", "-h"});
  EXPECT_EQ(r.out, "File specification is missing (parameter '-f')\n");
  EXPECT_EQ(r.status, 1);
}

// vash-orvix with its standard output on `out_fd` (SIGPIPE ignored when
// asked, which the child inherits) and PATH set to `path`; its standard error
// and status.
struct BareResult {
  std::string err;
  int status = -1;
};

BareResult run_with_stdout(const std::vector<std::string>& args, int out_fd, bool ignore_sigpipe,
                           const std::string& path) {
  int err_pipe[2];
  EXPECT_EQ(pipe(err_pipe), 0);
  const std::string program = built_program("vash-orvix");
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string path_env = "PATH=" + path;
  const pid_t pid = fork();
  if (pid == 0) {
    if (ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    putenv(const_cast<char*>(path_env.c_str()));
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(err_pipe[1]);
  BareResult r;
  char buf[4096];
  ssize_t n;
  while ((n = read(err_pipe[0], buf, sizeof buf)) > 0) r.err.append(buf, static_cast<size_t>(n));
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// An answer that cannot be written is a failure, on every path that writes:
// the shell's answers, the informational lines, a message, and an answer
// passed on from the hand-over.
TEST(CommandLine, WriteErrorsAreFailures) {
  TempDir dir;
  const std::string file = dir.write("af.i23", "p af 3\n1 2\n2 1\n");
  const std::string norra = dir.write("bin/norra", "#!/bin/sh\necho YES\n");
  chmod(norra.c_str(), 0755);
  const std::string path = dir.path() + "/bin:/usr/bin:/bin";
  const std::vector<std::vector<std::string>> runs = {
      {"-p", "SE-GR", "-f", file},
      {"--problems"},
      {"-h"},
      {"-p", "DC-CO", "-f", file, "-a", "1"},
      {"-p", "DS-PR", "-f", file, "-a", "1", "-limit", "0"},  // the hand-over's answer
      {"-p", "DC-CO", "-f", file, "-a", "1", "-limit", "0"},
  };
  for (const auto& args : runs) {
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    BareResult r = run_with_stdout(args, full, false, path);
    close(full);
    EXPECT_EQ(r.err, "vash-orvix: cannot write to standard output: No space left on device\n") << args[0] << args[1];
    EXPECT_EQ(r.status, 1) << args[0];

    int closed[2];
    ASSERT_EQ(pipe(closed), 0);
    close(closed[0]);
    r = run_with_stdout(args, closed[1], true, path);
    close(closed[1]);
    EXPECT_EQ(r.err, "vash-orvix: cannot write to standard output: Broken pipe\n") << args[0] << args[1];
    EXPECT_EQ(r.status, 1) << args[0];
  }
}

}  // namespace
