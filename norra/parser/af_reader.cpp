#include "parser/af_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <unordered_map>

#include "cli/fatal.h"
#include "parser/text.h"

namespace {

std::string at_line(std::string_view file, uint64_t line, std::string_view what) {
  std::string msg;
  msg.append(file).append(":").append(std::to_string(line)).append(": ").append(what);
  return msg;
}

std::string quoted(std::string_view token) {
  std::string s = "'";
  s.append(token).append("'");
  return s;
}

std::string utf8_error(std::string_view file, uint64_t line) {
  return at_line(file, line, "Should have been able to read the file: invalid UTF-8");
}

// Allocates the graph for n arguments; a count the machine cannot hold is a
// reported error, not an abort.
std::string make_graph(uint64_t n, std::string_view file, uint64_t line, Graph& graph) {
  if (n > kMaxArguments) {
    return at_line(file, line, "too many arguments: " + std::to_string(n) + " (at most " +
                                   std::to_string(kMaxArguments) + ")");
  }
  try {
    graph = Graph(n);
  } catch (const std::bad_alloc&) {
    return at_line(file, line, "out of memory for " + std::to_string(n) + " arguments");
  }
  return {};
}

// Checks a 1-based attack-line number against n.
std::string check_range(uint64_t value, uint64_t n, std::string_view file, uint64_t line) {
  if (value >= 1 && value <= n) return {};
  return at_line(file, line, "argument " + std::to_string(value) + " out of range: the framework has " +
                                 std::to_string(n) + " arguments");
}

}  // namespace

std::string parse_i23(std::string_view bytes, std::string_view file, Graph& graph) {
  uint64_t bad_line = 0;
  std::optional<TrimmedText> text = validate_and_trim(bytes, bad_line);
  if (!text) return utf8_error(file, bad_line);
  PieceCursor pieces(*text);
  std::string_view piece;
  uint64_t line = 0;
  pieces.next(piece, line);  // always yields the header piece, possibly empty

  // Header: only the third token counts.
  std::string_view header_tokens[3];
  size_t count = 0;
  for (std::string_view rest = piece; count < 3;) {
    std::string_view token = next_token(rest);
    if (token.empty()) break;
    header_tokens[count++] = token;
  }
  if (count < 3) {
    return at_line(file, line, "index out of range: the header needs three tokens (p af N), found " +
                                   std::to_string(count));
  }
  std::optional<uint64_t> n = parse_unsigned(header_tokens[2], UINT64_MAX);
  if (!n) return at_line(file, line, "number format error: " + quoted(header_tokens[2]));
  if (std::string err = make_graph(*n, file, line, graph); !err.empty()) return err;

  while (pieces.next(piece, line)) {
    if (piece.empty() || piece[0] == '#') continue;
    std::string_view rest = piece;
    std::string_view tokens[2] = {next_token(rest), next_token(rest)};
    uint64_t ends[2];
    for (int k = 0; k < 2; ++k) {
      if (tokens[k].empty()) {
        return at_line(file, line, k == 0 ? "missing value: no attacker number" : "missing value: no attacked number");
      }
      std::optional<uint64_t> v = parse_unsigned(tokens[k], UINT32_MAX);
      if (!v) return at_line(file, line, "number format error: " + quoted(tokens[k]));
      ends[k] = *v;
    }
    for (uint64_t v : ends) {
      if (std::string err = check_range(v, *n, file, line); !err.empty()) return err;
    }
    try {
      graph.add_attack(ends[0], ends[1]);
    } catch (const std::bad_alloc&) {
      return at_line(file, line, "out of memory");
    }
  }
  return {};
}

namespace {

void skip_blanks(std::string_view& rest) {
  while (!rest.empty() && is_token_separator(rest.front())) rest.remove_prefix(1);
}

bool take(std::string_view& rest, char c) {
  skip_blanks(rest);
  if (rest.empty() || rest.front() != c) return false;
  rest.remove_prefix(1);
  return true;
}

// A name: a non-empty run without blanks, parentheses or commas.
bool take_name(std::string_view& rest, std::string_view& name) {
  skip_blanks(rest);
  size_t i = 0;
  while (i < rest.size() && !is_token_separator(rest[i]) && rest[i] != '(' && rest[i] != ')' && rest[i] != ',') ++i;
  if (i == 0) return false;
  name = rest.substr(0, i);
  rest.remove_prefix(i);
  return true;
}

// Matches `<keyword> ( NAME [, NAME] ) .` with blanks anywhere between the parts.
bool match_fact(std::string_view piece, std::string_view keyword, int arity, std::string_view names[2]) {
  std::string_view rest = piece;
  skip_blanks(rest);
  if (rest.substr(0, keyword.size()) != keyword) return false;
  rest.remove_prefix(keyword.size());
  if (!take(rest, '(')) return false;
  for (int k = 0; k < arity; ++k) {
    if (k > 0 && !take(rest, ',')) return false;
    if (!take_name(rest, names[k])) return false;
  }
  if (!take(rest, ')') || !take(rest, '.')) return false;
  skip_blanks(rest);
  return rest.empty();
}

}  // namespace

std::string parse_apx(std::string_view bytes, std::string_view file, Graph& graph) {
  uint64_t bad_line = 0;
  std::optional<TrimmedText> text = validate_and_trim(bytes, bad_line);
  if (!text) return utf8_error(file, bad_line);

  // n is the number of leading pieces beginning with "arg"; each of them must
  // be a declaration, since the k-th one is argument k.
  std::unordered_map<std::string_view, uint32_t> index_of;
  PieceCursor pieces(*text);
  std::string_view piece;
  uint64_t line = 0;
  bool have_piece = pieces.next(piece, line);
  while (have_piece && piece.substr(0, 3) == "arg") {
    std::string_view names[2];
    if (!match_fact(piece, "arg", 1, names)) {
      return at_line(file, line, "malformed argument declaration: expected arg(NAME).");
    }
    auto [it, inserted] = index_of.emplace(names[0], static_cast<uint32_t>(index_of.size()));
    if (!inserted) return at_line(file, line, "argument " + quoted(names[0]) + " declared twice");
    have_piece = pieces.next(piece, line);
  }
  if (std::string err = make_graph(index_of.size(), file, line, graph); !err.empty()) return err;

  for (; have_piece; have_piece = pieces.next(piece, line)) {
    if (piece.empty() || piece[0] == '#') continue;
    std::string_view names[2];
    if (!match_fact(piece, "att", 2, names)) {
      std::string_view lead = piece;
      skip_blanks(lead);
      if (lead.substr(0, 3) == "arg") {
        return at_line(file, line, "argument declaration after the leading arg(NAME). lines");
      }
      return at_line(file, line, "malformed line: expected att(NAME,NAME)., a # comment or an empty line");
    }
    uint64_t ends[2];
    for (int k = 0; k < 2; ++k) {
      auto it = index_of.find(names[k]);
      if (it == index_of.end()) return at_line(file, line, "undeclared argument " + quoted(names[k]));
      ends[k] = uint64_t{it->second} + 1;
    }
    try {
      graph.add_attack(ends[0], ends[1]);
    } catch (const std::bad_alloc&) {
      return at_line(file, line, "out of memory");
    }
  }
  return {};
}

std::string read_file(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    try {
      out.reserve(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
      ::close(fd);
      return "file too large to hold in memory";
    }
  }
  char buf[1 << 16];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      std::string reason = std::strerror(errno);
      ::close(fd);
      return reason;
    }
    // A source without a size (a device such as /dev/zero, a pipe) can
    // deliver more than memory holds; that is a read failure, not an abort.
    try {
      out.append(buf, static_cast<size_t>(got));
    } catch (const std::bad_alloc&) {
      ::close(fd);
      return "file too large to hold in memory";
    }
  }
  ::close(fd);
  return {};
}

Graph read_graph(const std::string& path, bool i23) {
  std::string bytes;
  if (std::string reason = read_file(path, bytes); !reason.empty()) {
    fatal_stop(path + ": Should have been able to read the file: " + reason);
  }
  Graph graph;
  std::string err = i23 ? parse_i23(bytes, path, graph) : parse_apx(bytes, path, graph);
  if (!err.empty()) fatal_stop(err);
  return graph;
}
