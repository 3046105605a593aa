#include "short_token.h"

namespace vash {

std::string short_token(std::string_view text) {
  if (text.size() <= kShortTokenLimit) return std::string(text);
  size_t keep = kShortTokenKept;
  // Back up over continuation bytes (10xxxxxx) to the start of a character.
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  return std::string(text.substr(0, keep)) + "...(" + std::to_string(text.size()) + " bytes)";
}

}  // namespace vash
