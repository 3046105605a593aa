// Which file a path named and in what state, so that two reads of one path
// can be held to the same bytes.
#pragma once

#include <cstdint>

namespace vash {

// The file (device, inode) and what shows a change of it (size, modification
// time, and the status-change time, which no user can set and which a rename
// updates). Equal identities of one path at two moments: the same file, not
// written, renamed, re-linked or chmod-ed in between, so also not moved away
// and back while someone else read another file under its name.
struct FileIdentity {
  uint64_t device = 0;        // st_dev
  uint64_t inode = 0;         // st_ino
  int64_t size = -1;          // st_size; -1: unknown (a framework not read from a file)
  int64_t mtime_seconds = 0;  // st_mtim.tv_sec
  int64_t mtime_nanos = 0;    // st_mtim.tv_nsec
  int64_t ctime_seconds = 0;  // st_ctim.tv_sec
  int64_t ctime_nanos = 0;    // st_ctim.tv_nsec
  bool operator==(const FileIdentity&) const = default;
  bool known() const { return size >= 0; }
};

}  // namespace vash
