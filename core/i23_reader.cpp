// The i23 scanner. Each line is handled either by the fast path (the plain
// attack line "digits SP digits LF", read eight bytes at a time with no search
// and no bounds test while at least 32 bytes remain) or by the general line
// rules. Every argument number is checked against 1..N before it is stored, so
// no byte sequence can make a list index go out of range.
#include "i23_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "line_scan.h"
#include "memory_limit.h"
#include "short_token.h"

namespace vash {

namespace {

constexpr uint64_t kMaxArguments = std::numeric_limits<int32_t>::max();

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline unsigned digit_of(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'}; }

// A token of the general path: [begin, end) with no blanks.
struct Token {
  const char* begin = nullptr;  // first byte
  const char* end = nullptr;    // one past the last byte
  bool empty() const { return begin == end; }
  std::string text() const { return std::string(begin, end); }
};

// Splits [p, e) at blanks into at most `max` tokens; returns how many there
// are (max + 1 means "more than max").
int tokens(const char* p, const char* e, Token* out, int max) {
  int count = 0;
  while (true) {
    while (p < e && is_blank(*p)) ++p;
    if (p == e) return count;
    if (count == max) return max + 1;
    out[count].begin = p;
    while (p < e && !is_blank(*p)) ++p;
    out[count].end = p;
    ++count;
  }
}

// The value of a token made only of digits, saturated at UINT64_MAX; false
// when the token holds anything but digits.
bool numeral(const Token& t, uint64_t& value) {
  if (t.empty()) return false;
  uint64_t v = 0;
  for (const char* q = t.begin; q < t.end; ++q) {
    const unsigned d = digit_of(*q);
    if (d > 9) return false;
    v = (v > (UINT64_MAX - d) / 10) ? UINT64_MAX : v * 10 + d;
  }
  value = v;
  return true;
}

// Reads the decimal numeral at q from the 8 bytes q[0..8), which must all be
// readable: returns its length (0 when q[0] is no digit, 8 when all eight are
// digits and the value is not read) and sets `value` for lengths 1..7. The
// bytes are turned into digit values at once, the first non-digit is found
// from a bit mask, and the digits are combined in three multiply steps.
inline int swar_numeral(const char* q, uint64_t& value) {
  uint64_t w;
  std::memcpy(&w, q, 8);
  const uint64_t x = w ^ 0x3030303030303030ull;  // digit bytes become 0..9
  // High bit set in each byte above 9 (a carry only reaches later bytes, so
  // the first flagged byte is exact).
  const uint64_t non_digit = (x | (x + 0x7676767676767676ull)) & 0x8080808080808080ull;
  if (non_digit == 0) return 8;
  const int len = __builtin_ctzll(non_digit) >> 3;
  if (len == 0) return 0;
  // Move the digits to the top bytes; the bytes below become leading zeros.
  uint64_t v = x << (8 * (8 - len));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
  value = v;
  return len;
}

class I23Scanner {
 public:
  I23Scanner(const std::string& file_name, ScannedAf& out) : file_name_(file_name), out_(out) {}
  std::string scan(const char* data, size_t size);

 private:
  // Handles one line [p, e) (line feed and a final CR removed); false on a fault.
  bool line(const char* p, const char* e);
  bool header(const Token* t, int count);
  bool attack(const Token* t, int count);
  // The fault for the byte at `at` of the line starting at `p`, which no line
  // outside a comment may hold; false.
  bool bad_byte(const char* p, const char* at, const char* end);
  bool fail(const std::string& fault) {
    error_ = file_name_ + ":" + std::to_string(line_) + ": " + fault;
    return false;
  }

  const std::string& file_name_;  // name used in fault messages
  ScannedAf& out_;                // what is read
  uint64_t line_ = 0;             // 1-based number of the line being read
  bool seen_header_ = false;      // the header was read: attack lines follow
  std::string error_;             // first fault, "" while there is none
};

bool I23Scanner::header(const Token* t, int count) {
  const std::string p(t[0].begin, t[0].end);
  if (p != "p") {
    if (digit_of(*t[0].begin) <= 9) return fail("attack line before the problem line \"p af <count>\"");
    return fail("expected the problem line \"p af <count>\"");
  }
  if (count < 3 || t[1].text() != "af" || count > 3)
    return fail("malformed problem line: expected \"p af <count>\"");
  uint64_t n = 0;
  if (!numeral(t[2], n)) return fail("argument count '" + short_token(t[2].text()) + "' is not a decimal number");
  if (n > kMaxArguments)
    return fail("argument count too large (at most " + std::to_string(kMaxArguments) + " arguments)");
  if (std::string room = check_argument_count(n); !room.empty()) return fail(room);
  out_.num_arguments = static_cast<int32_t>(n);
  seen_header_ = true;
  return true;
}

bool I23Scanner::attack(const Token* t, int count) {
  if (t[0].text() == "p") return fail("a second problem line");
  if (count != 2) return fail("expected an attack: two argument numbers separated by blanks");
  uint64_t v[2];
  for (int k = 0; k < 2; ++k)
    if (!numeral(t[k], v[k])) return fail("expected an attack: two argument numbers separated by blanks");
  const uint64_t n = static_cast<uint64_t>(out_.num_arguments);
  for (int k = 0; k < 2; ++k)
    if (v[k] == 0 || v[k] > n) return fail("argument " + short_token(t[k].text()) + " out of range 1.." + std::to_string(n));
  out_.attacks.push_back({static_cast<int32_t>(v[0] - 1), static_cast<int32_t>(v[1] - 1)});
  return true;
}

bool I23Scanner::line(const char* p, const char* e) {
  Token t[3];
  const int count = tokens(p, e, t, 3);
  if (count == 0 || *t[0].begin == '#') return true;
  // A byte that is neither blank nor printable ASCII is never part of a valid
  // line; naming it beats "malformed" for a stray CR, NUL or UTF-8 text.
  for (const char* q = p; q < e; ++q)
    if (!is_line_byte(static_cast<unsigned char>(*q))) return bad_byte(p, q, e);
  return seen_header_ ? attack(t, count) : header(t, count);
}

bool I23Scanner::bad_byte(const char* p, const char* at, const char* end) {
  if (line_ == 1 && at == p && end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
    return fail("the file starts with a byte-order mark; expected the problem line \"p af <count>\"");
  char what[48];
  std::snprintf(what, sizeof what, "unexpected byte 0x%02X", static_cast<unsigned char>(*at));
  return fail(what);
}

// Bit k of the result is set when q[k] is a line feed, for the 64 bytes
// q[0..64), which must all be readable.
inline uint64_t line_feeds64(const char* q) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  uint64_t m = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
    m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << (16 * k);
  }
  return m;
#else
  uint64_t m = 0;
  for (int k = 0; k < 8; ++k) {
    uint64_t w;
    std::memcpy(&w, q + 8 * k, 8);
    const uint64_t t = w ^ 0x0A0A0A0A0A0A0A0Aull;  // line feeds become 0
    const uint64_t zero = ~(((t & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | t) & 0x8080808080808080ull;
    m |= ((zero >> 7) * 0x0102040810204080ull) >> 56 << (8 * k);
  }
  return m;
#endif
}

// Reads the plain attack line [s, e) ("digits SP digits", one CR allowed at
// the end, numerals of at most 7 digits, both in 1..n) into `out`; false
// without a change for anything else. Reads at most s[0..16), which must be
// readable. 0 wraps in `a - 1` and fails the range test.
inline bool plain_attack(const char* s, const char* e, uint64_t n, AttackBuffer& out) {
  uint64_t a = 0, b = 0;
  const int la = swar_numeral(s, a);
  if (la == 0 || la == 8 || s[la] != ' ') return false;
  const char* q = s + la + 1;
  const int lb = swar_numeral(q, b);
  if (lb == 0 || lb == 8) return false;
  q += lb;
  if (q != e && !(q + 1 == e && *q == '\r')) return false;
  if (a - 1 >= n || b - 1 >= n) return false;
  out.push_back({static_cast<int32_t>(a - 1), static_cast<int32_t>(b - 1)});
  return true;
}

std::string I23Scanner::scan(const char* data, size_t size) {
  const char* p = data;
  const char* const end = data + size;
  // Bytes that must remain for the block loop: the 64 of the mask plus the
  // 16 the last line of the block may read past its line feed.
  constexpr ptrdiff_t kBlockReach = 64 + 16;
  while (p < end) {
    if (seen_header_ && end - p >= kBlockReach) {
      // Block loop: the line feeds of the next 64 bytes come from one mask, so
      // finding where a line starts never waits for the previous line's
      // numerals, and lines are read independently of each other.
      const uint64_t n = static_cast<uint64_t>(out_.num_arguments);
      uint64_t feeds = line_feeds64(p);
      if (feeds != 0) {
        const char* s = p;
        do {
          const char* e = p + __builtin_ctzll(feeds);
          feeds &= feeds - 1;
          ++line_;
          if (!plain_attack(s, e, n, out_.attacks)) {
            const char* content_end = (e > s && e[-1] == '\r') ? e - 1 : e;
            if (!line(s, content_end)) return error_;
          }
          s = e + 1;
        } while (feeds != 0);
        p = s;
        continue;
      }
    }
    ++line_;
    // A comment may hold any byte, so only its line feed is searched; any
    // other line is checked byte by byte on the way, and its first bad byte
    // ends the scan there (a file of zeros stops at its first byte).
    const char* q = p;
    while (q < end && is_blank(*q)) ++q;
    const char* e;
    if (q < end && *q == '#') {
      const void* nl = std::memchr(q, '\n', static_cast<size_t>(end - q));
      e = nl ? static_cast<const char*>(nl) : end;
    } else {
      const char* bad = nullptr;
      e = checked_line_end(q, end, bad);
      if (bad != nullptr) {
        bad_byte(p, bad, end);
        return error_;
      }
    }
    const char* content_end = (e > p && e[-1] == '\r') ? e - 1 : e;
    if (!line(p, content_end)) return error_;
    p = e < end ? e + 1 : end;
  }
  if (!seen_header_) {
    if (line_ == 0) line_ = 1;
    fail("no problem line \"p af <count>\"");
    return error_;
  }
  return "";
}

}  // namespace

std::string scan_i23(const char* data, size_t size, const std::string& file_name, ScannedAf& out) {
  I23Scanner scanner(file_name, out);
  return scanner.scan(data, size);
}

std::string parse_i23_buffer(const char* data, size_t size, const std::string& file_name, Af& af) {
  ScannedAf scanned;
  std::string error = scan_i23(data, size, file_name, scanned);
  if (error.empty()) af = build_af(std::move(scanned));
  return error;
}

bool starts_with_i23_header(const char* data, size_t size) {
  // Only the first meaningful line's first two tokens are read, so a file
  // whose first line is gigabytes long costs no search for its end.
  const char* p = data;
  const char* const end = data + size;
  // A token ends at a blank, at the line feed, at a CR that ends the line, or at the end.
  auto token_ends = [end](const char* q) {
    return q == end || is_blank(*q) || *q == '\n' || (*q == '\r' && (q + 1 == end || q[1] == '\n'));
  };
  while (p < end) {
    while (p < end && is_blank(*p)) ++p;
    if (p == end) return false;
    if (*p == '\n' || (*p == '\r' && token_ends(p))) {  // a blank line
      ++p;
      continue;
    }
    if (*p == '#') {
      const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
      if (nl == nullptr) return false;
      p = static_cast<const char*>(nl) + 1;
      continue;
    }
    if (*p != 'p' || !token_ends(p + 1)) return false;
    ++p;
    while (p < end && is_blank(*p)) ++p;
    return end - p >= 2 && p[0] == 'a' && p[1] == 'f' && token_ends(p + 2);
  }
  return false;
}

}  // namespace vash
