#include "fixtures.h"

#include "limits.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

// The framework given inline by the current input ("@in"), with its path.
Fixture g_inline;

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

// True when `path` already holds exactly `text`.
bool holds(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::string have(text.size() + 1, '\0');
  const size_t got = std::fread(have.data(), 1, have.size(), file);
  std::fclose(file);
  return got == text.size() && have.compare(0, got, text) == 0;
}

// Writes `text` to `path` through a temporary name and a rename, so that
// several harness processes sharing the folder never see a half-written file.
// A file that already holds `text` is left alone: replacing it under a run of
// another process that is reading it is, rightly, a file changed while read.
void write_atomically(const std::string& path, const std::string& text) {
  if (holds(path, text)) return;
  const std::string tmp = path + ".tmp" + std::to_string(getpid());
  FILE* file = std::fopen(tmp.c_str(), "wb");
  if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0 ||
      std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::perror("fuzz harness: write fixture");
    std::abort();
  }
}

// One fixed folder per user: the contents never change, so processes share
// it, nothing has to be removed when libFuzzer ends with _Exit, and a
// reproducer names the same paths on every run. Inline frameworks get one
// file per process.
const std::string& fixture_folder() {
  static const std::string folder = [] {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string f = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/vash-fuzz-fixtures-" + std::to_string(getuid());
    if (mkdir(f.c_str(), 0700) != 0 && errno != EEXIST) {
      std::perror("fuzz harness: mkdir fixtures");
      std::abort();
    }
    return f;
  }();
  return folder;
}

std::vector<Fixture> make_fixtures() {
  const std::string& folder = fixture_folder();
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
  if (!g_inline.path.empty() && path == g_inline.path) return &g_inline;
  for (const Fixture& f : fixtures())
    if (f.path == path) return &f;
  return nullptr;
}

namespace {

// Parses the canonical i23 form only: "p af N" (N <= kInlineCap), then
// "a b" lines with numbers in 1..N, every line ended by a line feed. Anything
// else leaves `f.framework` false; the programs may still accept it (their
// grammars are wider), but the harness then does not predict answers.
void parse_canonical(std::string_view text, Fixture& f) {
  f.framework = false;
  f.attacks.clear();
  auto number = [&](size_t& i, char end, int& out) {
    const size_t start = i;
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 6) v = v * 10 + (text[i++] - '0');
    if (i == start || i >= text.size() || text[i] != end) return false;
    ++i;
    out = static_cast<int>(v);
    return true;
  };
  if (text.substr(0, 5) != "p af ") return;
  size_t i = 5;
  int n = 0;
  if (!number(i, '\n', n) || n > static_cast<int>(kInlineCap)) return;
  while (i < text.size()) {
    int a = 0, b = 0;
    if (!number(i, ' ', a) || !number(i, '\n', b) || a < 1 || a > n || b < 1 || b > n) return;
    f.attacks.emplace_back(a - 1, b - 1);
  }
  f.num_arguments = n;
  f.framework = true;
}

}  // namespace

std::optional<std::vector<std::string>> words_from_bytes(const unsigned char* data, size_t size, size_t max_words) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  // A line "@@" ends the words; the bytes after it are the inline framework.
  std::string_view args = all;
  std::string_view inline_text;
  for (size_t p = 0; p < all.size();) {
    const size_t nl = all.find('\n', p);
    if (all.substr(p, nl == std::string_view::npos ? std::string_view::npos : nl - p) == "@@") {
      args = all.substr(0, p);
      inline_text = nl == std::string_view::npos ? std::string_view() : all.substr(nl + 1);
      break;
    }
    if (nl == std::string_view::npos) break;
    p = nl + 1;
  }
  std::vector<std::string> words;
  bool uses_inline = false;
  size_t start = 0;
  while (start < args.size() && words.size() < max_words) {
    size_t end = args.find('\n', start);
    if (end == std::string_view::npos) end = args.size();
    std::string word(args.substr(start, std::min<size_t>(end - start, 256)));
    // A real argv word ends at its first NUL; keep the harness's copy the same.
    if (const size_t nul = word.find('\0'); nul != std::string::npos) word.resize(nul);
    if (word == "@in") {
      uses_inline = true;
    } else {
      for (const Fixture& f : fixtures())
        if (word == f.word) word = f.path;
    }
    words.push_back(std::move(word));
    start = end + 1;
  }
  // "x\n\n" gives the words "x" and "": an empty last word needs its own line feed.
  // A word that happens to name a device, a FIFO or a kernel file (standard
  // input, /dev/zero, /proc/...) would make a run block or read without end:
  // that is the operating system's behaviour, not a finding, so skip it.
  for (const std::string& w : words) {
    struct stat st;
    if (w.empty() || stat(w.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::nullopt;
    char resolved[PATH_MAX];
    if (realpath(w.c_str(), resolved) == nullptr) continue;
    const std::string_view r = resolved;
    if (r.rfind("/proc", 0) == 0 || r.rfind("/sys", 0) == 0 || r.rfind("/dev", 0) == 0) return std::nullopt;
  }
  if (uses_inline) {
    // Frameworks the fuzzer writes are kept small: the searches are
    // exponential in the worst case, and the answers are checked by
    // enumerating subsets.
    if (!header_within_cap(inline_text, kInlineCap)) return std::nullopt;
    if (g_inline.path.empty()) {
      g_inline.word = "@in";
      g_inline.path = fixture_folder() + "/in-" + std::to_string(getpid()) + ".i23";
      std::atexit([] { std::remove(g_inline.path.c_str()); });  // best effort: _Exit skips it
    }
    write_atomically(g_inline.path, std::string(inline_text));
    parse_canonical(inline_text, g_inline);
    for (std::string& w : words)
      if (w == "@in") w = g_inline.path;
  }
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
