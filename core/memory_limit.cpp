#include "memory_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// A mount of a cgroup hierarchy: where it is and which cgroup its root is.
struct CgroupMount {
  std::string root;   // the hierarchy's path shown at the mount point ("/" for a whole hierarchy)
  std::string point;  // the mount point
};

// The mount of the v2 hierarchy (`memory_v1` false) or of the v1 hierarchy
// with the memory controller, from the text of /proc/self/mountinfo: fields
// "ID PARENT MAJ:MIN ROOT POINT OPTIONS ... - TYPE SOURCE SUPER_OPTIONS".
// The well-known place when mountinfo names none.
CgroupMount find_mount(std::string_view mountinfo, bool memory_v1) {
  for (std::string_view line : split(mountinfo, '\n')) {
    const size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    const std::vector<std::string_view> head = split(line.substr(0, dash), ' ');
    const std::vector<std::string_view> tail = split(line.substr(dash + 3), ' ');
    if (head.size() < 5 || tail.size() < 3) continue;
    bool match = false;
    if (!memory_v1) {
      match = tail[0] == "cgroup2";
    } else if (tail[0] == "cgroup") {
      for (std::string_view option : split(tail[2], ','))
        if (option == "memory") match = true;
    }
    if (match) return {std::string(head[3]), std::string(head[4])};
  }
  return {"/", memory_v1 ? "/sys/fs/cgroup/memory" : "/sys/fs/cgroup"};
}

// The least limit in `file` of the cgroup `path` (as /proc/self/cgroup names
// it) and of its ancestors that the mount shows. A path outside the mount's
// root (another cgroup namespace) is judged by the mount's root alone.
uint64_t least_limit(const CgroupMount& mount, std::string path, const std::string& file, const std::string& prefix) {
  const std::string root = mount.root == "/" ? "" : mount.root;
  if (path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/')) {
    path.erase(0, root.size());
  } else {
    path.clear();
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  uint64_t limit = UINT64_MAX;
  for (;;) {
    limit = std::min(limit, read_limit(prefix + mount.point + path + "/" + file));
    if (path.empty()) return limit;
    path.erase(path.rfind('/'));
  }
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

uint64_t cgroup_memory_limit(std::string_view proc_cgroup, std::string_view mountinfo, const std::string& prefix) {
  uint64_t limit = UINT64_MAX;
  for (std::string_view line : split(proc_cgroup, '\n')) {
    // "ID:CONTROLLERS:PATH"; the path may itself hold ':'.
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (id == "0" && controllers.empty()) {
      // cgroup v2: every ancestor's memory.max bounds this one.
      limit = std::min(limit, least_limit(find_mount(mountinfo, false), path, "memory.max", prefix));
    } else {
      for (std::string_view c : split(controllers, ','))
        if (c == "memory")  // v1 reports "no limit" as a huge number, which min leaves alone
          limit = std::min(limit, least_limit(find_mount(mountinfo, true), path, "memory.limit_in_bytes", prefix));
    }
  }
  return limit;
}

namespace {

uint64_t cgroup_limit() {
  return cgroup_memory_limit(read_text("/proc/self/cgroup"), read_text("/proc/self/mountinfo"), "");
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
