// End-to-end tests of the i23 reader through vash-orvix: what a file yields
// (observed through the grounded extension), the faults it reports with file
// and line, a header beyond memory, and the operating-system failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "i23_cases.h"
#include "run_process.h"

namespace {

using testing_support::built_program;
using testing_support::run_process;
using testing_support::TempDir;

// Every row of the grammar table, end to end: an accepted file gives its
// grounded extension, a refused one the fault with file and line.
TEST(Reader, GrammarTable) {
  for (const testing_support::I23Case& c : testing_support::i23_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.write("g.i23", c.content);
    const auto r = run_process(built_program("vash-orvix"), {"-p", "SE-GR", "-f", file});
    EXPECT_EQ(r.signal, 0);
    if (c.fault.empty()) {
      EXPECT_EQ(r.out, c.se_gr + "\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "vash-orvix: " + file + ":" + c.fault + "\n");
      EXPECT_EQ(r.status, 1);
    }
  }
}

// A header the machine cannot hold ends at once with a message, before any
// allocation for it (2^31 - 1 arguments need about 103 GB).
TEST(Reader, HeaderBeyondMemoryEndsWithAMessage) {
  TempDir dir;
  const std::string file = dir.write("big.i23", "# huge\np af 2147483647\n1 2\n");
  const auto r = run_process(built_program("vash-orvix"), {"-p", "DC-CO", "-f", file, "-a", "1"});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vash-orvix: " + file +
                       ":2: out of memory: a framework of 2147483647 arguments needs about 103.1 GB, more than this machine allows\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Reader, OperatingSystemFailures) {
  TempDir dir;
  // A folder opens but cannot be mapped.
  auto r = run_process(built_program("vash-orvix"), {"-p", "SE-GR", "-f", dir.path()});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error mmapping the file: Is a directory\n");
  EXPECT_EQ(r.status, 1);

  // A FIFO without a writer must not block the run in open.
  const std::string fifo = dir.path() + "/fifo.i23";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  r = run_process(built_program("vash-orvix"), {"-p", "SE-GR", "-f", fifo});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Error mmapping the file: ", 0), 0u) << r.err;
  EXPECT_EQ(r.status, 1);
}

// Pages of `path` in the page cache: what reading it pulled in.
size_t resident_bytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return SIZE_MAX;
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return SIZE_MAX;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in_core((size + page - 1) / page);
  size_t resident = SIZE_MAX;
  if (mincore(map, size, in_core.data()) == 0)
    resident = page * static_cast<size_t>(std::count_if(in_core.begin(), in_core.end(), [](unsigned char c) {
                 return (c & 1) != 0;
               }));
  munmap(map, size);
  return resident;
}

// A 10 GB sparse file (all zeros) is refused at its first byte in every
// format, and so is one whose second line is the zeros: the reader stops
// where the fault is instead of searching gigabytes for a line feed, so
// next to nothing of the file enters the page cache.
TEST(Reader, AFileWhoseFirstBytesAreAFaultIsNotReadFurther) {
  TempDir dir;
  struct Case {
    std::string format, head, line;
  };
  for (const Case& c : {Case{"i23", "", "1"}, Case{"apx", "", "1"}, Case{"tgf", "", "1"}, Case{"i23", "p af 2\n", "2"},
                        Case{"apx", "arg(a).\n", "2"}, Case{"tgf", "a\n", "2"}}) {
    SCOPED_TRACE(c.format + " after " + std::to_string(c.head.size()) + " bytes");
    const std::string file = dir.write("z." + c.format, c.head);
    ASSERT_EQ(truncate(file.c_str(), off_t{10} << 30), 0);
    const auto r = run_process(built_program("vash-orvix"), {"-p", "SE-GR", "-f", file, "-fo", c.format});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vash-orvix: " + file + ":" + c.line + ": unexpected byte 0x00\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_LT(resident_bytes(file), size_t{256} << 20);
    ASSERT_EQ(unlink(file.c_str()), 0);
  }
}

// A file changed by someone else after it is mapped and before it is read
// (the preloaded shim does it at that moment): cut short, so the reader's
// accesses past the new end fault, or grown. Both programs report it with
// their own prefix.
TEST(Reader, AFileChangedWhileReadIsAFault) {
  TempDir dir;
  std::string text = "p af 1000\n";
  while (text.size() < 200000) text += "12 345\n999 1000\n";
  const std::string file = dir.path() + "/changing.i23";
  const std::vector<std::string> asan = {"ASAN_OPTIONS=verify_asan_link_order=0", "LD_PRELOAD=" CHANGE_FILE_SHIM};
  const std::vector<std::string> changes = {"VASH_TEST_TRUNCATE=" + file + ":5000", "VASH_TEST_TRUNCATE=" + file + ":0",
                                            "VASH_TEST_APPEND=" + file};
  for (const std::string& change : changes) {
    SCOPED_TRACE(change);
    testing_support::RunOptions options{asan, "", ""};
    options.env_set.push_back(change);
    dir.write("changing.i23", text);
    auto r = run_process(built_program("vash-orvix"), {"-p", "SE-GR", "-f", file}, options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vash-orvix: " + file + ": changed while being read\n");
    EXPECT_EQ(r.status, 1);
    dir.write("changing.i23", text);
    r = run_process(built_program("norra"), {"-p", "DC-CO", "-a", "1", "-f", file}, options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "norra: fatal: " + file + ": changed while being read\n");
    EXPECT_EQ(r.status, 1);
  }
  // The shim without a change leaves the run as it was.
  dir.write("changing.i23", text);
  const auto r = run_process(built_program("vash-orvix"), {"-p", "DC-CO", "-f", file, "-a", "12"},
                             testing_support::RunOptions{asan, "", ""});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// An apx or tgf file without arguments is a fault with file and line in both
// programs, as the i23 file without a header is.
TEST(Reader, FilesWithoutArgumentsAreFaults) {
  TempDir dir;
  struct Case {
    const char* format;
    std::string content;
    std::string fault;
  };
  const Case cases[] = {
      {"i23", "", ":1: no problem line \"p af <count>\""},
      {"apx", "", ":1: no argument declared: expected arg(NAME)."},
      {"apx", "% only a comment\n", ":1: no argument declared: expected arg(NAME)."},
      {"tgf", "", ":1: no argument declared: expected one argument name per line before \"#\""},
      {"tgf", "#\n\n", ":2: no argument declared: expected one argument name per line before \"#\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " '" + c.content + "'");
    const std::string file = dir.write(std::string("none.") + c.format, c.content);
    auto r = run_process(built_program("vash-orvix"), {"-p", "SE-GR", "-f", file, "-fo", c.format});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vash-orvix: " + file + c.fault + "\n");
    EXPECT_EQ(r.status, 1);
    r = run_process(built_program("norra"), {"-p", "DC-CO", "-a", "1", "-f", file, "--fo", c.format});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "norra: fatal: " + file + c.fault + "\n");
    EXPECT_EQ(r.status, 1);
  }
}

// The attack relation is a set in both programs: a file, the same file with
// every attack line written twice in a row, and the same file with extra
// copies of its lines scattered after their first occurrence give the same
// answers from vash-orvix and norra and the same norra-features lines.
TEST(Reader, RepeatedAttackLinesChangeNothing) {
  std::mt19937 rng(16);
  for (int round = 0; round < 4; ++round) {
    const int n = 3 + static_cast<int>(rng() % 5);
    std::vector<std::pair<int, int>> lines;
    for (int k = 0; k < 2 * n; ++k) {
      const std::pair<int, int> e{1 + static_cast<int>(rng() % n), 1 + static_cast<int>(rng() % n)};
      if (std::find(lines.begin(), lines.end(), e) == lines.end()) lines.push_back(e);
    }
    auto text = [&](const std::vector<std::pair<int, int>>& body) {
      std::string s = "p af " + std::to_string(n) + "\n";
      for (auto [a, b] : body) s += std::to_string(a) + " " + std::to_string(b) + "\n";
      return s;
    };
    std::vector<std::pair<int, int>> doubled, scattered = lines;
    for (const auto& e : lines) doubled.insert(doubled.end(), {e, e});
    for (size_t k = 0; k < lines.size(); ++k) {
      for (int copies = static_cast<int>(rng() % 3); copies > 0; --copies) {
        const auto first = std::find(scattered.begin(), scattered.end(), lines[k]);
        const size_t after = static_cast<size_t>(first - scattered.begin()) + 1;
        scattered.insert(scattered.begin() + static_cast<long>(after + rng() % (scattered.size() - after + 1)), lines[k]);
      }
    }
    TempDir dir;
    const std::string files[] = {dir.write("set.i23", text(lines)), dir.write("doubled.i23", text(doubled)),
                                 dir.write("scattered.i23", text(scattered))};
    SCOPED_TRACE(text(scattered));
    auto answers = [&](const std::string& file) {
      std::string all;
      std::vector<std::string> features = {"-f", file};
      for (int q = 1; q <= n; ++q) {
        const std::string a = std::to_string(q);
        features.push_back(a);
        for (const char* p : {"DC-CO", "DS-PR", "DC-ST", "DS-ST", "DC-SST"}) {
          for (const char* limit : {"1000", "0"}) {
            const auto r = run_process(built_program("vash-orvix"), {"-p", p, "-f", file, "-a", a, "-limit", limit});
            all += std::string(p) + " " + a + " " + limit + ": " + r.out + r.err + std::to_string(r.status) + "\n";
          }
        }
        for (const char* p : {"DC-CO", "DC-ST", "DC-SST", "DC-ID", "DS-PR", "DS-ST", "DS-SST"}) {
          const auto r = run_process(built_program("norra"), {"-p", p, "-a", a, "-f", file});
          all += std::string("norra ") + p + " " + a + ": " + r.out + r.err + std::to_string(r.status) + "\n";
        }
      }
      const auto r = run_process(built_program("norra-features"), features);
      EXPECT_EQ(r.status, 0) << r.err;
      return all + r.out;
    };
    const std::string expected = answers(files[0]);
    EXPECT_EQ(answers(files[1]), expected);
    EXPECT_EQ(answers(files[2]), expected);
  }
}

}  // namespace
