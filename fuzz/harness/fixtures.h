// Small framework files for the command-line targets, written on first use into
// a fixed folder per user under $TMPDIR (default /tmp). A fuzz input names them by placeholder
// words, so the fuzzer explores options, not file systems; the frameworks are
// tiny (at most 9 arguments), which bounds every search the options can ask for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fuzz {

// One fixture: the placeholder word, the path it stands for, and the attacks
// of the framework when it is a well-formed i23 file.
struct Fixture {
  std::string word;                             // placeholder in an argument vector, e.g. "@af"
  std::string path;                             // absolute path it is replaced by
  bool framework = false;                       // the file is a well-formed i23 framework
  int num_arguments = 0;                        // its N when `framework`
  std::vector<std::pair<int, int>> attacks;     // its attacks, 0-based, when `framework`
};

// All fixtures, created on first use (abort on failure: the harness cannot run).
const std::vector<Fixture>& fixtures();

// The fixture whose path equals `path`, or nullptr.
const Fixture* fixture_for_path(const std::string& path);

// Largest framework a fuzz input may give inline.
inline constexpr uint64_t kInlineCap = 12;

// Splits `data` at line feeds into at most `max_words` words (each cut to 256
// bytes) and replaces every placeholder word by its fixture path. A line "@@"
// ends the words; what follows it is written to a file of this process that
// the word "@in" names (its fixture_for_path entry describes the framework
// when the text is in canonical i23 form). Returns nullopt for an inline
// framework above kInlineCap arguments, which the caller skips.
std::optional<std::vector<std::string>> words_from_bytes(const unsigned char* data, size_t size, size_t max_words);

// Builds a NUL-terminated argv over `words` with `program` as argv[0]; the
// pointers stay valid while `words` and `storage` live.
std::vector<char*> make_argv(const std::string& program, std::vector<std::string>& words,
                             std::string& storage);

}  // namespace fuzz
