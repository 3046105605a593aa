// Preloaded into a program under test (LD_PRELOAD): when the program asks for
// sequential read-ahead on a mapping, which the framework reader does right
// after mapping the file and before reading a byte of it, the file is changed
// first, as another process might change it at that moment:
//   VASH_TEST_TRUNCATE=PATH:SIZE   cuts PATH to SIZE bytes
//   VASH_TEST_APPEND=PATH          appends an attack line to PATH
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int madvise(void* addr, size_t length, int advice) {
  using Madvise = int (*)(void*, size_t, int);
  static const Madvise real = reinterpret_cast<Madvise>(dlsym(RTLD_NEXT, "madvise"));
  if (advice == MADV_SEQUENTIAL) {
    if (const char* t = std::getenv("VASH_TEST_TRUNCATE")) {
      const std::string target(t);
      const size_t colon = target.rfind(':');
      if (colon != std::string::npos)
        (void)truncate(target.substr(0, colon).c_str(), std::atol(target.c_str() + colon + 1));
    }
    if (const char* path = std::getenv("VASH_TEST_APPEND")) {
      const int fd = open(path, O_WRONLY | O_APPEND);
      if (fd >= 0) {
        (void)write(fd, "1 2\n", 4);
        close(fd);
      }
    }
  }
  return real(addr, length, advice);
}
