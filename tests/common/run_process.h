// Helpers for end-to-end tests: run a built program as a child process with an
// argument vector (no shell), capture both output streams and the exit status,
// and write fixture files into a per-test temporary folder.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// What a finished child process left behind.
struct ProcessResult {
  std::string out;      // everything written to standard output
  std::string err;      // everything written to standard error
  int status = -1;      // exit status, or -1 when the child did not exit normally
  int signal = 0;       // terminating signal number, 0 when it exited normally
};

// Options for one run.
struct RunOptions {
  std::vector<std::string> env_set;  // "NAME=value" entries added to (or replacing in) the environment
  std::string stdin_text;            // text fed to standard input (closed afterwards)
  std::string cwd;                   // working folder of the child; empty keeps the current one
};

// Runs `program` (a path, or a name looked up on PATH) with `args` (argv[1..]).
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options = {});

// Path of a program built into the build tree's bin folder ("vash-orvix", "norra", ...).
std::string built_program(const std::string& name);

// Path of a file or folder inside the source tree.
std::string source_path(const std::string& relative);

// A fresh temporary folder, removed (with its contents) on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `content` byte for byte to path()/name and returns the full path.
  std::string write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;  // absolute path of the folder
};

}  // namespace testing_support
