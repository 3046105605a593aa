// Single-pass i23 parser over a mapped file.
//
// Accepted lines: LF-terminated, an optional CR before the LF, the last line may
// lack its LF. Header: "#..." comments and "p af <count>" lines (each adds its
// count of arguments; the four bytes after "p" are not looked at). Body: from the
// first other line, exactly "<digits> <digits>" per line; empty lines and "#"
// lines are skipped. Every argument number is checked against 1..N before it is
// used as an index, so no byte sequence can make the reader write out of bounds.
#include "i23_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

namespace vash {

namespace {

constexpr int64_t max_arguments = std::numeric_limits<int32_t>::max();

struct Attack {
  int32_t from, to;  // 0-based, checked against 0..N-1
};

// Fills lists[x] with the `value` of every attack whose `key` is x, in file
// order. Counting sort through one flat array: each attack costs a 4-byte write
// into its argument's segment (a push_back would touch a scattered vector
// header and its buffer), and each list is then copied from its segment with a
// single allocation of its exact size. Cursor is the narrowest type that can
// index every attack; it sets the size of the one per-argument array that the
// placing loop updates at random. Cost: two passes over `attacks`, one over the
// lists; extra memory one int32 per attack and one Cursor per argument.
template <typename Cursor>
void fill_lists(const std::vector<Attack>& attacks, int32_t Attack::*key, int32_t Attack::*value,
                std::vector<std::vector<int32_t>>& lists) {
  const size_t n = lists.size();
  std::vector<Cursor> end(n + 1, 0);  // after the placing loop: end[x] is where x's segment ends
  for (const Attack& e : attacks) ++end[static_cast<size_t>(e.*key) + 1];
  for (size_t x = 0; x < n; ++x) end[x + 1] += end[x];  // end[x] = start of x's segment
  std::vector<int32_t> flat(attacks.size());
  for (const Attack& e : attacks) flat[end[static_cast<size_t>(e.*key)]++] = e.*value;
  const int32_t* begin = flat.data();
  for (size_t x = 0; x < n; ++x) {
    const int32_t* stop = flat.data() + end[x];
    lists[x].assign(begin, stop);
    begin = stop;
  }
}

// The parser state over one buffer. Lines handed to the line functions always
// end with '\n' in memory (the unterminated last line is parsed from a copy), so
// the digit loops need no bounds test: '\n' stops them.
class I23Parser {
 public:
  I23Parser(const std::string& file_name, Af& af) : file_name_(file_name), af_(af) {}

  std::string parse(const char* data, size_t size);

 private:
  const std::string& file_name_;  // name used in fault messages
  Af& af_;                        // framework being filled
  int64_t line_ = 0;              // 1-based number of the line being parsed
  bool seen_problem_ = false;     // a "p" line was read, so attack lines may follow
  std::string error_;             // first fault, "" while there is none
  std::vector<Attack> pending_;  // attacks in file order, turned into lists once the file is read

  enum class Kind { Header, Body };
  // Handles one header line [p, nl) with *nl == '\n'; returns false when the
  // line is not a header line (the body starts at it) or on a fault.
  bool header_line(const char* p, const char* nl);
  // Handles one body line [p, nl) with *nl == '\n'; returns false on a fault.
  bool body_line(const char* p, const char* nl);
  bool fail(const std::string& fault);
  // Fills attacks, attackers, num_attackers, num_attacked and self_attacking
  // from pending_, keeping file order. Cost: O(N + attacks), one allocation per list.
  void build_lists();
};

bool I23Parser::fail(const std::string& fault) {
  error_ = file_name_ + ":" + std::to_string(line_) + ": " + fault;
  return false;
}

// Reads an unsigned decimal numeral at q (which ends in '\n' somewhere), leading
// zeros allowed. Sets `digits` to the number of digits; the value is exact when
// at most 10 significant digits were read, and is then at most 9999999999.
inline const char* read_numeral(const char* q, uint64_t& value, int& digits) {
  const char* start = q;
  while (*q == '0') ++q;
  const char* significant = q;
  uint64_t v = 0;
  unsigned d;
  while ((d = static_cast<unsigned char>(*q) - unsigned{'0'}) <= 9) {
    v = v * 10 + d;
    ++q;
  }
  digits = static_cast<int>(q - start);
  value = (q - significant > 10) ? std::numeric_limits<uint64_t>::max() : v;
  return q;
}

bool I23Parser::header_line(const char* p, const char* nl) {
  if (*p == '#') return true;
  if (*p != 'p') return false;
  const char* content_end = (nl > p && nl[-1] == '\r') ? nl - 1 : nl;
  if (content_end - p < 5) return fail("problem line shorter than \"p af \"");
  // The count follows the C library's base-10 conversion: blanks, a sign, digits;
  // but it never looks past the line's end.
  const char* q = p + 5;
  while (q < content_end && (*q == ' ' || *q == '\t' || *q == '\v' || *q == '\f' || *q == '\r')) ++q;
  bool negative = false;
  if (q < content_end && (*q == '+' || *q == '-')) negative = (*q++ == '-');
  uint64_t count = 0;
  int digits = 0;
  if (q < content_end) read_numeral(q, count, digits);
  if (digits == 0 || negative || count == 0) {
    seen_problem_ = true;
    return true;
  }
  if (count > static_cast<uint64_t>(max_arguments - af_.num_arguments))
    return fail("argument count too large (at most " + std::to_string(max_arguments) + " arguments)");
  // Reserving once per problem line makes an absurd count fail at once with
  // bad_alloc instead of after filling memory name by name.
  const size_t total = static_cast<size_t>(af_.num_arguments) + count;
  af_.names.reserve(total);
  af_.attacks.reserve(total);
  af_.attackers.reserve(total);
  af_.num_attackers.reserve(total);
  for (uint64_t i = 0; i < count; ++i) af_.add_argument();
  seen_problem_ = true;
  return true;
}

bool I23Parser::body_line(const char* p, const char* nl) {
  if (*p == '\n' || *p == '#' || (*p == '\r' && p[1] == '\n')) return true;
  if (!seen_problem_) return fail("attack line before the problem line \"p af <count>\"");
  uint64_t a, b;
  int da, db;
  const char* q = read_numeral(p, a, da);
  const char* a_end = q;
  if (da == 0 || *q != ' ') return fail("expected an attack: two argument numbers separated by one space");
  const char* b_start = ++q;
  q = read_numeral(q, b, db);
  const char* b_end = q;
  if (*q == '\r') ++q;
  if (db == 0 || q != nl) return fail("expected an attack: two argument numbers separated by one space");
  const uint64_t n = static_cast<uint64_t>(af_.num_arguments);
  const std::string range = " out of range 1.." + std::to_string(n);
  if (a == 0 || a > n) return fail("argument " + std::string(p, a_end) + range);
  if (b == 0 || b > n) return fail("argument " + std::string(b_start, b_end) + range);
  pending_.push_back({static_cast<int32_t>(a - 1), static_cast<int32_t>(b - 1)});
  return true;
}

void I23Parser::build_lists() {
  const bool narrow = pending_.size() <= std::numeric_limits<uint32_t>::max();
  for (auto [lists, key, value] : {std::tuple{&af_.attacks, &Attack::from, &Attack::to},
                                   std::tuple{&af_.attackers, &Attack::to, &Attack::from}}) {
    if (narrow) {
      fill_lists<uint32_t>(pending_, key, value, *lists);
    } else {
      fill_lists<size_t>(pending_, key, value, *lists);
    }
  }
  for (int32_t a = 0; a < af_.num_arguments; ++a) {
    af_.num_attackers[a] = static_cast<int32_t>(af_.attackers[a].size());
    af_.num_attacked += af_.num_attackers[a] > 0;
  }
  for (const Attack& e : pending_)
    if (e.from == e.to) af_.self_attacking.set(e.from);
}

std::string I23Parser::parse(const char* data, size_t size) {
  const char* p = data;
  const char* end = data + size;
  std::string last;  // copy of an unterminated last line, with a '\n' appended
  Kind kind = Kind::Header;
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* next = nl ? nl + 1 : end;
    if (!nl) {
      last.assign(p, end);
      last.push_back('\n');
      p = last.data();
      nl = p + last.size() - 1;
    }
    ++line_;
    if (kind == Kind::Header) {
      if (header_line(p, nl)) {
        p = next;
        continue;
      }
      if (!error_.empty()) return error_;
      kind = Kind::Body;
    }
    if (!body_line(p, nl)) return error_;
    p = next;
  }
  build_lists();
  return "";
}

}  // namespace

std::string parse_i23_buffer(const char* data, size_t size, const std::string& file_name, Af& af) {
  I23Parser parser(file_name, af);
  return parser.parse(data, size);
}

bool read_i23_file(const std::string& path, Af& af) {
  // O_NONBLOCK: a FIFO given as the file must not block the run; on regular
  // files it has no effect. The descriptor is closed as soon as the map exists.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::perror("Error opening file for reading");
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    std::perror("Error getting the file size");
    close(fd);
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    std::perror("Error mmapping the file");
    close(fd);
    return false;
  }
  close(fd);
  madvise(map, size, MADV_SEQUENTIAL);
  std::string error = parse_i23_buffer(static_cast<const char*>(map), size, path, af);
  if (munmap(map, size) != 0) {
    std::perror("Error un-mmapping the file");
    af = Af();
    return false;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "vash-orvix: %s\n", error.c_str());
    af = Af();
    return false;
  }
  return true;
}

}  // namespace vash
