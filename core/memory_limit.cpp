#include "memory_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "af.h"

namespace vash {

namespace {

// The number in the first line of `path`, or UINT64_MAX when the file is
// missing, says "max" or holds no number.
uint64_t read_limit(const std::string& path) {
  std::ifstream in(path);
  std::string word;
  if (!(in >> word) || word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return UINT64_MAX;
  try {
    return std::stoull(word);
  } catch (...) {
    return UINT64_MAX;
  }
}

uint64_t cgroup_limit() {
  uint64_t limit = UINT64_MAX;
  std::ifstream self("/proc/self/cgroup");
  std::string line;
  while (std::getline(self, line)) {
    if (line.rfind("0::", 0) == 0) {
      // cgroup v2: every ancestor's memory.max bounds this one.
      std::string path = line.substr(3);
      for (;;) {
        limit = std::min(limit, read_limit("/sys/fs/cgroup" + path + "/memory.max"));
        if (path.empty() || path == "/") break;
        const size_t slash = path.rfind('/');
        path = slash == std::string::npos ? std::string() : path.substr(0, slash);
      }
    }
  }
  // cgroup v1 reports "no limit" as a huge number, which min leaves alone.
  limit = std::min(limit, read_limit("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
  return limit;
}

}  // namespace

uint64_t memory_ceiling() {
  uint64_t ceiling = UINT64_MAX;
  struct rlimit rl {};
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) ceiling = static_cast<uint64_t>(rl.rlim_cur);
  ceiling = std::min(ceiling, cgroup_limit());
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page_size > 0) {
    ceiling = std::min(ceiling, static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size));
  }
  return ceiling;
}

std::string check_argument_count(uint64_t arguments, uint64_t ceiling) {
  // Counts are at most 2^31 here, so the product cannot wrap.
  const uint64_t need = arguments * kBytesPerArgument;
  if (need <= ceiling) return "";
  char gb[32];
  std::snprintf(gb, sizeof gb, "%.1f", static_cast<double>(need) / 1e9);
  return "out of memory: a framework of " + std::to_string(arguments) + " arguments needs about " + gb +
         " GB, more than this machine allows";
}

std::string check_argument_count(uint64_t arguments) {
  static const uint64_t ceiling = memory_ceiling();
  return check_argument_count(arguments, ceiling);
}

}  // namespace vash
