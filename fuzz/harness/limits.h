// Input filters for the reader targets. A header may legitimately declare
// millions of arguments in a dozen bytes, and both readers then allocate per
// argument; on the fuzzer's 2 GB limit that is reported as out-of-memory
// although the program is right to try. These filters skip only inputs that
// would be accepted with more than `cap` arguments; counts beyond what the
// readers accept at all still run, since rejecting them costs no memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

// Arguments a fuzz input may make a reader allocate.
inline constexpr uint64_t kArgumentCap = 4096;

// The front solver's header: every line that begins with "p" adds the count
// after its five-byte prefix (blanks, a sign, digits), until a count would pass
// the 32-bit limit (the reader stops with an error there). Lines after the
// header are included, which only makes the filter stricter.
bool front_header_within_cap(std::string_view text, uint64_t cap = kArgumentCap);

// The approximate solver's header is the third token of the first line after
// trimming; every token from the third on of every line is looked at
// (stricter again), and a number above 2^32 - 1 is rejected by the reader
// without allocating.
bool norra_header_within_cap(std::string_view text, uint64_t cap = kArgumentCap);

}  // namespace fuzz
