#include "memory_limit.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "af.h"

namespace vash {

namespace {

// The whole text of `path` ("" when it cannot be read). Plain reads, no
// stream: constructing the first stream of a static program sets up its
// locale, which was a tenth of a tiny run's instructions.
std::string read_text(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

// The number that is the first word of `path`, or UINT64_MAX when the file is
// missing, says "max", holds no number or one past 64 bits.
uint64_t read_limit(const std::string& path) {
  const std::string text = read_text(path);
  const std::string_view space = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return UINT64_MAX;
  const size_t last = std::min(text.find_first_of(space, first), text.size());
  uint64_t value = 0;
  for (size_t i = first; i < last; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return UINT64_MAX;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}

// The piece of `text` before the first `sep` (all of it when there is none),
// which is removed from `text` with that separator; `more` turns false once
// the last piece has been taken. Splitting by hand allocates nothing.
std::string_view next_piece(std::string_view& text, char sep, bool& more) {
  const size_t at = text.find(sep);
  const std::string_view piece = text.substr(0, at);
  if (at == std::string_view::npos) {
    more = false;
    text = {};
  } else {
    text.remove_prefix(at + 1);
  }
  return piece;
}

// The pieces of `text` between `sep`s: the first `room` of them into `out`;
// returns how many there are.
size_t pieces(std::string_view text, char sep, std::string_view* out, size_t room) {
  size_t count = 0;
  for (bool more = true; more; ++count) {
    const std::string_view piece = next_piece(text, sep, more);
    if (count < room) out[count] = piece;
  }
  return count;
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
  for (bool lines = true; lines;) {
    const std::string_view line = next_piece(mountinfo, '\n', lines);
    const size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    std::string_view head[5], tail[3];
    if (pieces(line.substr(0, dash), ' ', head, 5) < 5 || pieces(line.substr(dash + 3), ' ', tail, 3) < 3) continue;
    bool match = false;
    if (!memory_v1) {
      match = tail[0] == "cgroup2";
    } else if (tail[0] == "cgroup") {
      std::string_view options = tail[2];
      for (bool more = true; more;)
        if (next_piece(options, ',', more) == "memory") match = true;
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

}  // namespace

uint64_t cgroup_memory_limit(std::string_view proc_cgroup, std::string_view mountinfo, const std::string& prefix) {
  uint64_t limit = UINT64_MAX;
  for (bool lines = true; lines;) {
    const std::string_view line = next_piece(proc_cgroup, '\n', lines);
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
      std::string_view rest = controllers;
      for (bool more = true; more;)
        if (next_piece(rest, ',', more) == "memory")  // v1 reports "no limit" as a huge number, which min leaves alone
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
