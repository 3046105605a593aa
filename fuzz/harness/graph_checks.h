// Structural checks of what the readers return: list sizes, index ranges, the
// two directions of every attack mirroring each other, the derived counts, and
// the "FILE:LINE: fault" shape of every error message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/af.h"

namespace fuzz {

// Number of lines of `text` (a last line without a line feed counts).
uint64_t count_lines(std::string_view text);

// The error names `file`, then ":", a line number in 1..max_line + 1, ": " and a
// non-empty fault.
void check_error_shape(const std::string& error, std::string_view file, uint64_t max_line);

// `attacks` and `attackers` (each of size n) describe the same multiset of
// pairs, every index lies below n, the offsets ascend from 0 to the total.
void check_mirrored(const vash::AdjacencyLists& attacks, const vash::AdjacencyLists& attackers, uint64_t n);

}  // namespace fuzz
