#include "parser/text.h"

#include <algorithm>

#include "parser/utf8.h"

namespace {

// Unicode White_Space property (the 25 code points), as used for trimming.
bool is_unicode_space(uint32_t cp) {
  if (cp <= 0x20) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
  if (cp < 0x85) return false;
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace

std::optional<TrimmedText> validate_and_trim(std::string_view text, uint64_t& bad_line) {
  // One forward pass validates and finds the first and the end of the last
  // non-space code point. ASCII bytes (the bulk of any framework) take the
  // short path.
  size_t first = text.size(), last_end = 0;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else {
      len = decode_utf8(text, i, cp);
      if (len == 0) {
        bad_line = 1 + static_cast<uint64_t>(std::count(text.begin(), text.begin() + i, '\n'));
        return std::nullopt;
      }
    }
    if (!is_unicode_space(cp)) {
      if (first == text.size()) first = i;
      last_end = i + len;
    }
    i += len;
  }
  TrimmedText out;
  if (first == text.size()) {
    out.body = std::string_view();
    out.first_line = 1 + static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
    return out;
  }
  out.body = text.substr(first, last_end - first);
  out.first_line = 1 + static_cast<uint64_t>(std::count(text.begin(), text.begin() + first, '\n'));
  return out;
}

bool PieceCursor::next(std::string_view& piece, uint64_t& line) {
  if (done_) return false;
  size_t nl = rest_.find('\n');
  line = line_;
  if (nl == std::string_view::npos) {
    piece = rest_;
    done_ = true;
    return true;
  }
  piece = rest_.substr(0, nl);
  rest_.remove_prefix(nl + 1);
  ++line_;
  return true;
}

std::string_view next_token(std::string_view& rest) {
  size_t i = 0;
  while (i < rest.size() && is_token_separator(rest[i])) ++i;
  size_t j = i;
  while (j < rest.size() && !is_token_separator(rest[j])) ++j;
  std::string_view token = rest.substr(i, j - i);
  rest.remove_prefix(j);
  return token;
}

std::optional<uint64_t> parse_unsigned(std::string_view token, uint64_t max) {
  if (!token.empty() && token[0] == '+') token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}
