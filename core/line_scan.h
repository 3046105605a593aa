// The byte rule every format shares outside comments, applied while a line's
// end is searched, so a file whose first bytes are already a fault (a binary,
// a sparse file of zeros, a compressed archive) is refused at once instead of
// after a search for a line feed through gigabytes of its bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace vash {

// Outside comments a line holds blanks (space, tab) and printable ASCII; one
// CR is allowed only right before the line feed or as the file's last byte.
inline bool is_line_byte(unsigned char c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; }

// The line feed that ends the line starting at `p`, or `end` when there is
// none. Stops early at the first byte the rule above forbids and points `bad`
// at it (`bad` is left alone otherwise); the return value is then `bad`.
// Cost: eight bytes per step while none of them is a control or non-ASCII
// byte, so a line costs one word test per 8 bytes plus its last word bytewise.
inline const char* checked_line_end(const char* p, const char* end, const char*& bad) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    const uint64_t below_space = (w - 0x20 * kOnes) & ~w & kHigh;  // some byte < 0x20 (exact for presence)
    const uint64_t del = w ^ (0x7F * kOnes);
    const uint64_t is_del = (del - kOnes) & ~del & kHigh;  // some byte == 0x7F
    if ((below_space | is_del | (w & kHigh)) != 0) break;
    p += 8;
  }
  for (; p < end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (is_line_byte(c)) continue;
    if (c == '\n') return p;
    if (c == '\r' && (p + 1 == end || p[1] == '\n')) continue;
    bad = p;
    return p;
  }
  return end;
}

}  // namespace vash
