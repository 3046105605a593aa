// Which file a path named and in what state, so that two reads of one path
// can be held to the same bytes.
#pragma once

#include <cstdint>

namespace vash {

// The file (device, inode) and what shows a change of its bytes (size,
// modification time). Equal identities of one path at two moments: the same
// file, not rewritten in between (short of a rewrite that restores size and
// modification time, or a swap and a swap back between the two looks).
struct FileIdentity {
  uint64_t device = 0;        // st_dev
  uint64_t inode = 0;         // st_ino
  int64_t size = -1;          // st_size; -1: unknown (a framework not read from a file)
  int64_t mtime_seconds = 0;  // st_mtim.tv_sec
  int64_t mtime_nanos = 0;    // st_mtim.tv_nsec
  bool operator==(const FileIdentity&) const = default;
  bool known() const { return size >= 0; }
};

}  // namespace vash
