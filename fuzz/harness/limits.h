// Input filter for the reader targets. A header may legitimately declare
// millions of arguments in a dozen bytes, and the readers then allocate per
// argument; on the fuzzer's 2 GB limit that is reported as out-of-memory
// although the program is right to try. The filter skips only inputs that
// would be accepted with more than `cap` arguments; counts the reader refuses
// without allocating (above 2147483647) still run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

// Arguments a fuzz input may make a reader allocate.
inline constexpr uint64_t kArgumentCap = 4096;

// False when the first line that is neither blank nor a "#" comment is an
// i23 header "p af N" with cap < N <= 2147483647. apx and tgf declare one
// argument per line, so their size follows the input's.
bool header_within_cap(std::string_view text, uint64_t cap = kArgumentCap);

}  // namespace fuzz
