// A token of the input quoted in a message, cut to a readable length: a
// 10^6-digit number or a megabyte-long name must not put a megabyte on
// standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vash {

// `text` itself when it has at most kShortTokenLimit bytes; else its first
// kShortTokenKept bytes (never ending inside a UTF-8 sequence), "..." and the
// whole length: "12345...(1000000 bytes)".
inline constexpr size_t kShortTokenLimit = 48;
inline constexpr size_t kShortTokenKept = 40;
std::string short_token(std::string_view text);

}  // namespace vash
