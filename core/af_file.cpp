#include "af_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <utility>

#include "i23_reader.h"
#include "scanned_af.h"
#include "text_readers.h"

namespace vash {

namespace {

FileFault system_fault(const char* step, int error) {
  FileFault f;
  f.kind = FileFault::system;
  f.step = step;
  f.error = error;
  return f;
}

std::string scan(const char* data, size_t size, const std::string& path, AfFormat format, ScannedAf& out) {
  if (format == AfFormat::i23 || starts_with_i23_header(data, size)) return scan_i23(data, size, path, out);
  if (format == AfFormat::apx) return scan_apx(data, size, path, out);
  return scan_tgf(data, size, path, out);
}

// The mapping being scanned, for the SIGBUS handler. A file truncated while
// it is mapped turns every access past its new end into SIGBUS; the handler
// puts zero pages over the rest of the mapping, notes the fault and returns,
// so the scan goes on over zeros (it stops at the first such line as a
// grammar fault) and no frame is unwound by a jump. One mapped read runs at a
// time (`g_scan_lock`), so the globals describe at most one mapping.
std::atomic<char*> g_map_begin{nullptr};        // first byte of the mapping
std::atomic<char*> g_map_end{nullptr};          // end of its last page
std::atomic<bool> g_map_faulted{false};         // an access inside it faulted
std::atomic<size_t> g_map_page{0};              // page size, read once outside the handler
struct sigaction g_previous_sigbus {};          // the action to restore afterwards
std::mutex g_scan_lock;                         // serialises mapped reads
void (*g_pause_hook)(const std::string&) = nullptr;  // tests: runs between mapping and scanning

void on_sigbus(int sig, siginfo_t* info, void* context) {
  char* const at = static_cast<char*>(info->si_addr);
  char* const begin = g_map_begin.load(std::memory_order_relaxed);
  char* const end = g_map_end.load(std::memory_order_relaxed);
  if (begin != nullptr && at >= begin && at < end) {
    const uintptr_t page = g_map_page.load(std::memory_order_relaxed);
    char* const from = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(at) & ~(page - 1));
    if (mmap(from, static_cast<size_t>(end - from), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      g_map_faulted.store(true, std::memory_order_relaxed);
      return;  // the access is retried and reads zeros
    }
  }
  // Not ours: the previous action takes the retried access.
  sigaction(SIGBUS, &g_previous_sigbus, nullptr);
  (void)sig;
  (void)context;
}

// Installs on_sigbus for the mapping [map, map + size) while alive.
class SigbusGuard {
 public:
  SigbusGuard(void* map, size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    char* const begin = static_cast<char*>(map);
    g_map_faulted.store(false);
    g_map_page.store(page);
    g_map_begin.store(begin);
    g_map_end.store(begin + (size + page - 1) / page * page);
    struct sigaction action {};
    action.sa_sigaction = on_sigbus;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previous_sigbus);
  }
  ~SigbusGuard() {
    sigaction(SIGBUS, &g_previous_sigbus, nullptr);
    g_map_begin.store(nullptr);
    g_map_end.store(nullptr);
  }
  SigbusGuard(const SigbusGuard&) = delete;
  SigbusGuard& operator=(const SigbusGuard&) = delete;
  bool faulted() const { return g_map_faulted.load(); }
};

FileIdentity identity_from(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<int64_t>(st.st_size);
  id.mtime_seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  id.mtime_nanos = static_cast<int64_t>(st.st_mtim.tv_nsec);
  id.ctime_seconds = static_cast<int64_t>(st.st_ctim.tv_sec);
  id.ctime_nanos = static_cast<int64_t>(st.st_ctim.tv_nsec);
  return id;
}

bool same_file_state(const struct stat& a, const struct stat& b) { return identity_from(a) == identity_from(b); }

FileFault changed_fault(const std::string& path) {
  FileFault f;
  f.kind = FileFault::parse;
  f.message = path + ": changed while being read";
  return f;
}

}  // namespace

void set_read_pause_for_tests(void (*hook)(const std::string& path)) { g_pause_hook = hook; }

bool identity_of(const std::string& path, FileIdentity& out) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  out = identity_from(st);
  return true;
}

AfFormat format_from_name(const std::string& name) {
  if (name == "apx") return AfFormat::apx;
  if (name == "tgf") return AfFormat::tgf;
  return AfFormat::i23;
}

std::string parse_af_buffer(const char* data, size_t size, const std::string& file_name, AfFormat format, Af& af) {
  ScannedAf scanned;
  std::string error = scan(data, size, file_name, format, scanned);
  if (error.empty()) af = build_af(std::move(scanned));
  return error;
}

FileFault read_af_file(const std::string& path, AfFormat format, Af& af) {
  // O_NONBLOCK: a FIFO given as the file must not block the run; on regular
  // files it has no effect. The descriptor stays open until the scan is over,
  // to see whether the file changed meanwhile.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return system_fault("Error opening file for reading", errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    close(fd);
    return system_fault("Error getting the file size", e);
  }
  // Only regular files are mapped: a folder, FIFO or device has no size to
  // map (and a device may deliver bytes without end).
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return system_fault("Error mmapping the file", S_ISDIR(st.st_mode) ? EISDIR : ENODEV);
  }
  const size_t size = static_cast<size_t>(st.st_size);
  ScannedAf scanned;
  std::string error;
  bool changed = false;
  if (size == 0) {
    if (g_pause_hook != nullptr) g_pause_hook(path);
    error = scan(nullptr, 0, path, format, scanned);
  } else {
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
      const int e = errno;
      close(fd);
      return system_fault("Error mmapping the file", e);
    }
    madvise(map, size, MADV_SEQUENTIAL);
    {
      std::lock_guard<std::mutex> lock(g_scan_lock);
      SigbusGuard guard(map, size);
      if (g_pause_hook != nullptr) g_pause_hook(path);
      try {
        error = scan(static_cast<const char*>(map), size, path, format, scanned);
      } catch (...) {
        munmap(map, size);
        close(fd);
        throw;
      }
      changed = guard.faulted();
    }
    if (munmap(map, size) != 0) {
      const int e = errno;
      close(fd);
      return system_fault("Error un-mmapping the file", e);
    }
  }
  // A file cut short faulted above; one that grew, shrank or was rewritten in
  // place shows a new size, modification or status-change time.
  struct stat after {};
  changed = changed || fstat(fd, &after) != 0 || !same_file_state(st, after);
  close(fd);
  if (changed) return changed_fault(path);
  if (!error.empty()) {
    FileFault f;
    f.kind = FileFault::parse;
    f.message = std::move(error);
    return f;
  }
  af = build_af(std::move(scanned));
  af.source = identity_from(st);
  return {};
}

}  // namespace vash
