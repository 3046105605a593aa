// What the process may hold, judged before a reader allocates for a declared
// count: a 20-byte header can declare two billion arguments, and allocating
// first would let the kernel kill the process instead of a message ending it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vash {

// The least of the address-space limit (RLIMIT_AS), the cgroup memory limit
// (cgroup_memory_limit of this process) and the physical memory; UINT64_MAX
// when none is known.
// The address-space limit is compared as a whole, never against what is mapped
// already: sanitizer builds reserve terabytes of address space they never use.
uint64_t memory_ceiling();

// The memory limit of the cgroups this process is in, read where they are
// mounted: `proc_cgroup` and `mountinfo` are the texts of /proc/self/cgroup
// and /proc/self/mountinfo, `prefix` is put before every path read (""
// normally; a folder standing in for "/" in tests). For the v2 line "0::PATH"
// the least memory.max of that cgroup and its ancestors; for a v1 line whose
// controllers include "memory" the least memory.limit_in_bytes, likewise.
// UINT64_MAX when none is set or readable.
uint64_t cgroup_memory_limit(std::string_view proc_cgroup, std::string_view mountinfo, const std::string& prefix);

// "" when `arguments` arguments (kBytesPerArgument each) fit under `ceiling`,
// else "out of memory: a framework of N arguments needs about X GB, more than
// this machine allows".
std::string check_argument_count(uint64_t arguments, uint64_t ceiling);
// The same against memory_ceiling(), which is read once per process.
std::string check_argument_count(uint64_t arguments);

}  // namespace vash
