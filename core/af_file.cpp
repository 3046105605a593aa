#include "af_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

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
  // files it has no effect. The descriptor is closed as soon as the map exists.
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
  if (size == 0) {
    close(fd);
    error = scan(nullptr, 0, path, format, scanned);
  } else {
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
      const int e = errno;
      close(fd);
      return system_fault("Error mmapping the file", e);
    }
    close(fd);
    madvise(map, size, MADV_SEQUENTIAL);
    try {
      error = scan(static_cast<const char*>(map), size, path, format, scanned);
    } catch (...) {
      munmap(map, size);
      throw;
    }
    if (munmap(map, size) != 0) return system_fault("Error un-mmapping the file", errno);
  }
  if (!error.empty()) {
    FileFault f;
    f.kind = FileFault::parse;
    f.message = std::move(error);
    return f;
  }
  af = build_af(std::move(scanned));
  return {};
}

}  // namespace vash
