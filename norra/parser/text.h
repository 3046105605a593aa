// Text handling shared by the framework readers: UTF-8 validation, Unicode
// white-space trimming, cutting into line pieces and ASCII tokens, and the
// strict unsigned number rule. Everything works on views into one buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The file text after validation and trimming, cut into pieces lazily.
struct TrimmedText {
  std::string_view body;      // the text without leading/trailing Unicode white space
  uint64_t first_line = 1;    // 1-based file line number of the first byte of `body`
};

// Checks that `text` is well-formed UTF-8 (no overlongs, surrogates or code
// points above U+10FFFF) and trims Unicode white space from both ends. On
// failure returns nullopt and sets `bad_line` to the 1-based line of the first
// invalid byte.
std::optional<TrimmedText> validate_and_trim(std::string_view text, uint64_t& bad_line);

// Walks the pieces of a trimmed text (cut at every line feed), keeping the
// file line number of each. A carriage return before a line feed stays in its piece.
class PieceCursor {
 public:
  explicit PieceCursor(const TrimmedText& text) : rest_(text.body), line_(text.first_line), done_(false) {}
  // Moves to the next piece; false when there is none.
  bool next(std::string_view& piece, uint64_t& line);

 private:
  std::string_view rest_;  // text not yet handed out
  uint64_t line_;          // line number of the first byte of rest_
  bool done_;              // the last piece has been handed out
};

// True for the ASCII token separators: blank, tab, line feed, form feed, CR.
// Vertical tab is deliberately not one.
inline bool is_token_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Returns the next token of `rest` (advancing past it), or an empty view when
// only separators remain.
std::string_view next_token(std::string_view& rest);

// Reads an unsigned decimal number: optional "+", one or more ASCII digits,
// nothing else, value at most `max`. Returns nullopt otherwise.
std::optional<uint64_t> parse_unsigned(std::string_view token, uint64_t max);
