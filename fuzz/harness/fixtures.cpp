#include "fixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

struct Spec {
  const char* word;     // placeholder
  const char* name;     // file name inside the folder ("" for the folder itself)
  const char* content;  // bytes written, nullptr for no file / a folder
};

// @af: mutual attack 1<->2, 2->3, self-attacking 3, even cycle 4<->5 fed by 3,
// odd cycle 6->7->8->6 broken by the unattacked 9 (9 IN, 8 OUT, 6 IN, 7 OUT).
// @cyc: every argument attacked (odd cycle plus a tail), grounded set empty.
// @one: a single unattacked argument.  @zero: no arguments at all.
// @sp: a path with blanks and shell metacharacters, same framework as @af.
constexpr const char* af_text = "p af 9\n1 2\n2 1\n2 3\n3 3\n3 4\n4 5\n5 4\n6 7\n7 8\n8 6\n9 8\n";
constexpr Spec specs[] = {
    {"@af", "af.i23", af_text},
    {"@cyc", "cyc.i23", "# odd cycle with a tail\np af 4\n1 2\n2 3\n3 1\n3 4\n"},
    {"@one", "one.i23", "p af 1\n"},
    {"@zero", "zero.i23", "p af 0\n"},
    {"@crlf", "crlf.i23", "p af 3\r\n1 2\r\n2 3\r\n"},
    {"@sp", "a b;$(touch x)'\".i23", af_text},
    {"@bad", "bad.i23", "p af 2\n1 3\n"},
    {"@junk", "junk.i23", "p af 2\n1 2 3\n\xff\xfe\n"},
    {"@apx", "af.apx", "arg(a).\narg(b).\narg(c).\natt(a,b).\natt(b,c).\n"},
    {"@empty", "empty.i23", ""},
    {"@none", "missing.i23", nullptr},
    {"@dir", "", nullptr},
};

// Writes `text` to `path` through a temporary name and a rename, so that
// several harness processes sharing the folder never see a half-written file.
void write_atomically(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp" + std::to_string(getpid());
  FILE* file = std::fopen(tmp.c_str(), "wb");
  if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0 ||
      std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::perror("fuzz harness: write fixture");
    std::abort();
  }
}

std::vector<Fixture> make_fixtures() {
  // One fixed folder per user: the contents never change, so processes share
  // it, nothing has to be removed when libFuzzer ends with _Exit, and a
  // reproducer names the same paths on every run.
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string folder =
      std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/vash-fuzz-fixtures-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    std::perror("fuzz harness: mkdir fixtures");
    std::abort();
  }
  std::vector<Fixture> out;
  for (const Spec& s : specs) {
    Fixture f;
    f.word = s.word;
    f.path = *s.name ? folder + "/" + s.name : folder;
    if (s.content) write_atomically(f.path, s.content);
    out.push_back(f);
  }
  // Record the well-formed frameworks' attacks for the answer checks.
  auto define = [&](const char* word, int n, std::vector<std::pair<int, int>> attacks) {
    for (Fixture& f : out)
      if (f.word == word) {
        f.framework = true;
        f.num_arguments = n;
        f.attacks = attacks;
      }
  };
  const std::vector<std::pair<int, int>> af = {{0, 1}, {1, 0}, {1, 2}, {2, 2}, {2, 3}, {3, 4},
                                               {4, 3}, {5, 6}, {6, 7}, {7, 5}, {8, 7}};
  define("@af", 9, af);
  define("@sp", 9, af);
  define("@cyc", 4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}});
  define("@one", 1, {});
  define("@zero", 0, {});
  define("@crlf", 3, {{0, 1}, {1, 2}});
  return out;
}

}  // namespace

const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> all = make_fixtures();
  return all;
}

const Fixture* fixture_for_path(const std::string& path) {
  for (const Fixture& f : fixtures())
    if (f.path == path) return &f;
  return nullptr;
}

std::vector<std::string> words_from_bytes(const unsigned char* data, size_t size, size_t max_words) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start <= size && words.size() < max_words) {
    size_t end = start;
    while (end < size && data[end] != '\n') ++end;
    std::string word(reinterpret_cast<const char*>(data) + start, std::min<size_t>(end - start, 256));
    // A real argv word ends at its first NUL; keep the harness's copy the same.
    if (const size_t nul = word.find('\0'); nul != std::string::npos) word.resize(nul);
    for (const Fixture& f : fixtures())
      if (word == f.word) word = f.path;
    words.push_back(std::move(word));
    if (end == size) break;
    start = end + 1;
  }
  // An input that ends with a line feed does not add an empty last word.
  if (size > 0 && data[size - 1] == '\n' && !words.empty() && words.back().empty() && words.size() < max_words)
    words.pop_back();
  return words;
}

std::vector<char*> make_argv(const std::string& program, std::vector<std::string>& words, std::string& storage) {
  // argv strings are NUL-terminated copies; an embedded NUL in a word simply
  // ends that word early, as it would on a real command line.
  storage = program;
  storage.push_back('\0');
  for (const std::string& w : words) {
    storage += w;
    storage.push_back('\0');
  }
  std::vector<char*> argv;
  char* p = storage.data();
  argv.push_back(p);
  p += program.size() + 1;
  for (const std::string& w : words) {
    argv.push_back(p);
    p += w.size() + 1;
  }
  argv.push_back(nullptr);
  return argv;
}

}  // namespace fuzz
