// What the process may hold, judged before a reader allocates for a declared
// count: a 20-byte header can declare two billion arguments, and allocating
// first would let the kernel kill the process instead of a message ending it.
#pragma once

#include <cstdint>
#include <string>

namespace vash {

// The least of the address-space limit (RLIMIT_AS), the cgroup memory limit
// (memory.max of this process's cgroup and its ancestors, or the v1
// memory.limit_in_bytes) and the physical memory; UINT64_MAX when none is known.
// The address-space limit is compared as a whole, never against what is mapped
// already: sanitizer builds reserve terabytes of address space they never use.
uint64_t memory_ceiling();

// "" when `arguments` arguments (kBytesPerArgument each) fit under `ceiling`,
// else "out of memory: a framework of N arguments needs about X GB, more than
// this machine allows".
std::string check_argument_count(uint64_t arguments, uint64_t ceiling);
// The same against memory_ceiling(), which is read once per process.
std::string check_argument_count(uint64_t arguments);

}  // namespace vash
