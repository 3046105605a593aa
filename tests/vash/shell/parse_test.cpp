// In-process tests of the i23 parser: generated well-formed files (with the
// accepted variations of line ends, blanks, comments and leading zeros) must give
// exactly the framework they were generated from, and arbitrary byte soup must
// give either a fault message or a framework that keeps every invariant.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/af.h"
#include "core/af_file.h"
#include "core/i23_reader.h"
#include "core/memory_limit.h"
#include "run_process.h"

namespace {

using vash::Af;
using vash::parse_i23_buffer;

// The structural invariants of a framework, whatever the file was.
void expect_invariants(const Af& af) {
  const int32_t n = af.num_arguments;
  ASSERT_TRUE(af.names.empty());  // i23 names are the numbers
  ASSERT_EQ(static_cast<int32_t>(af.attacks.size()), n);
  ASSERT_EQ(static_cast<int32_t>(af.attackers.size()), n);
  ASSERT_EQ(static_cast<int32_t>(af.num_attackers.size()), n);
  ASSERT_EQ(af.self_attacking.size(), n);
  size_t out_total = 0, in_total = 0;
  int32_t attacked = 0;
  for (int32_t a = 0; a < n; ++a) {
    out_total += af.attacks[a].size();
    in_total += af.attackers[a].size();
    ASSERT_EQ(af.num_attackers[a], static_cast<int32_t>(af.attackers[a].size()));
    attacked += af.num_attackers[a] > 0;
    bool self = false;
    for (int32_t b : af.attacks[a]) {
      ASSERT_GE(b, 0);
      ASSERT_LT(b, n);
      self = self || b == a;
    }
    for (int32_t b : af.attackers[a]) {
      ASSERT_GE(b, 0);
      ASSERT_LT(b, n);
    }
    ASSERT_EQ(af.self_attacking.test(a), self);
  }
  ASSERT_EQ(out_total, in_total);
  ASSERT_EQ(af.num_attacked, attacked);
}

TEST(I23Parse, GeneratedFilesRoundTrip) {
  std::mt19937 rng(7);
  auto coin = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
  for (int round = 0; round < 3000; ++round) {
    const int32_t n = std::uniform_int_distribution<int32_t>(0, 30)(rng);
    const bool crlf = coin(30);
    const std::string eol = crlf ? "\r\n" : "\n";
    std::string text;
    const std::string blanks[] = {" ", "  ", "\t", " \t "};
    auto blank = [&] { return blanks[std::uniform_int_distribution<int>(0, 3)(rng)]; };
    if (coin(30)) text += "# header comment" + eol;
    if (coin(10)) text += blank() + eol;
    text += (coin(10) ? blank() : "") + "p" + blank() + "af" + blank() + std::to_string(n) + eol;
    std::vector<std::pair<int32_t, int32_t>> expected;
    const int32_t m = n == 0 ? 0 : std::uniform_int_distribution<int32_t>(0, 3 * n)(rng);
    for (int32_t k = 0; k < m; ++k) {
      if (coin(5)) text += "#" + eol;
      if (coin(5)) text += eol;
      const int32_t a = std::uniform_int_distribution<int32_t>(1, n)(rng);
      const int32_t b = std::uniform_int_distribution<int32_t>(1, n)(rng);
      if (coin(5)) text += '0';  // a leading zero
      text += std::to_string(a);
      text += coin(80) ? std::string(" ") : blank();
      text += std::to_string(b);
      if (coin(5)) text += blank();
      text += eol;
      expected.emplace_back(a - 1, b - 1);
    }
    if (!text.empty() && coin(30)) text.resize(text.size() - eol.size() + (crlf && coin(50) ? 1 : 0));

    SCOPED_TRACE(text);
    Af af;
    ASSERT_EQ(parse_i23_buffer(text.data(), text.size(), "f", af), "");
    expect_invariants(af);
    ASSERT_EQ(af.num_arguments, n);
    // The relation is a set: a repeated pair keeps the place of its first line.
    std::vector<std::vector<int32_t>> attacks(n), attackers(n);
    for (auto [a, b] : expected) {
      if (std::find(attacks[a].begin(), attacks[a].end(), b) != attacks[a].end()) continue;
      attacks[a].push_back(b);
      attackers[b].push_back(a);
    }
    ASSERT_EQ(af.attacks.to_vectors(), attacks);
    ASSERT_EQ(af.attackers.to_vectors(), attackers);
  }
}

TEST(I23Parse, ArbitraryBytesNeverBreakInvariants) {
  // No 'p' in the soup: a random problem line could declare millions of
  // arguments, which is valid and only slow. The headers come from a short list.
  const std::string alphabet = "af 0123456789\n\r#- +";
  const std::vector<std::string> headers = {"", "p af 9\n", "p af 3\r\n", "# c\np af 2\n", "p af\n",
                                            "p af -2\n", "p af 00004\n", "p af 1\np af 1\n"};
  std::mt19937 rng(11);
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    const size_t len = std::uniform_int_distribution<size_t>(0, 40)(rng);
    std::string text = headers[std::uniform_int_distribution<size_t>(0, headers.size() - 1)(rng)];
    for (size_t i = 0; i < len; ++i)
      text += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
    // Parse from an exactly sized heap copy, so a read past the end is caught by ASan.
    std::vector<char> bytes(text.begin(), text.end());
    Af af;
    const std::string err = parse_i23_buffer(bytes.data(), bytes.size(), "soup.i23", af);
    if (err.empty()) {
      ++accepted;
      expect_invariants(af);
    } else {
      ASSERT_EQ(err.rfind("soup.i23:", 0), 0u) << err;
    }
  }
  EXPECT_GT(accepted, 0);  // the soup does reach the success path
}

}  // namespace

// The builder against a plain reference: lists in file order with every
// repeated pair dropped after its first occurrence, across bucket borders
// (4096 keys per bucket and more) and with long lists of one argument, on attack
// lists drawn with many repeats.
TEST(BuildAf, RepeatsCountOnceAndFirstOccurrencesKeepTheirPlace) {
  std::mt19937 rng(5);
  // 1100000 arguments: above 2^20, where a key's offset no longer fits beside
  // the value in one 32-bit entry and the builder keeps the offsets apart.
  for (int32_t n : {1, 2, 7, 4096, 4097, 9000, 70000, 1100000}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(std::to_string(n) + " arguments, round " + std::to_string(round));
      std::uniform_int_distribution<int32_t> any(0, n - 1);
      std::vector<vash::Attack> pool, list;
      for (int k = 0; k < 64; ++k) pool.push_back({any(rng), any(rng)});
      const int32_t hub = any(rng);
      const size_t m = static_cast<size_t>(std::uniform_int_distribution<int32_t>(0, std::min(3 * n + 20, 30000))(rng));
      for (size_t k = 0; k < m; ++k) {
        switch (rng() % 4) {
          case 0: list.push_back(pool[rng() % pool.size()]); break;  // a repeat, mostly
          case 1: list.push_back({hub, any(rng)}); break;            // a long attacks list
          case 2: list.push_back({any(rng), hub}); break;            // a long attackers list
          default: list.push_back({any(rng), any(rng)}); break;
        }
      }
      std::vector<std::vector<int32_t>> attacks(n), attackers(n);
      std::vector<bool> self(n, false);
      for (const vash::Attack& e : list) {
        auto& out = attacks[e.from];
        if (std::find(out.begin(), out.end(), e.to) != out.end()) continue;
        out.push_back(e.to);
        attackers[e.to].push_back(e.from);
        if (e.from == e.to) self[e.from] = true;
      }
      const Af af = vash::build_af(n, list);
      expect_invariants(af);
      ASSERT_EQ(af.attacks.to_vectors(), attacks);
      ASSERT_EQ(af.attackers.to_vectors(), attackers);
      for (int32_t a = 0; a < n; ++a) ASSERT_EQ(af.self_attacking.test(a), self[a]) << a;
      // The same attacks as an i23 file: the reader's attack blocks (8192
      // attacks first, then doubling) are consumed across their borders.
      std::string text = "p af " + std::to_string(n) + "\n";
      for (const vash::Attack& e : list) text += std::to_string(e.from + 1) + " " + std::to_string(e.to + 1) + "\n";
      Af read;
      ASSERT_EQ(parse_i23_buffer(text.data(), text.size(), "f", read), "");
      ASSERT_EQ(read.attacks.to_vectors(), attacks);
      ASSERT_EQ(read.attackers.to_vectors(), attackers);
      ASSERT_EQ(read.self_attacking, af.self_attacking);
    }
  }
}

// A file that changes between the size check and the end of the scan: the
// hook runs after the mapping exists and before the first byte is read.
std::string g_changed_file;            // the file the hook changes
void (*g_change)(const std::string&);  // what the hook does to it

void change_file_hook(const std::string& path) {
  if (path == g_changed_file && g_change != nullptr) g_change(path);
}

TEST(ReadAfFile, AFileThatChangesWhileReadIsAFault) {
  struct Case {
    const char* name;
    void (*change)(const std::string&);
  };
  const Case cases[] = {
      {"truncated past the first page (SIGBUS while mapped)", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 5000), 0); }},
      {"truncated to nothing", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 0), 0); }},
      {"grown", [](const std::string& p) {
         FILE* f = std::fopen(p.c_str(), "a");
         std::fputs("1 2\n", f);
         std::fclose(f);
       }},
      {"rewritten in place", [](const std::string& p) {
         FILE* f = std::fopen(p.c_str(), "r+");
         std::fputs("p af 9", f);
         std::fclose(f);
         const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), later, 0), 0);
       }},
  };
  std::string text = "p af 1000\n";
  while (text.size() < 200000) text += "12 345\n999 1000\n";
  char dir_template[] = "/tmp/vash-changed-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string file = std::string(dir_template) + "/f.i23";
  auto write_text = [&] {
    FILE* f = std::fopen(file.c_str(), "w");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  vash::set_read_pause_for_tests(change_file_hook);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text();
    g_changed_file = file;
    g_change = c.change;
    Af af;
    const vash::FileFault fault = vash::read_af_file(file, vash::AfFormat::i23, af);
    EXPECT_EQ(fault.kind, vash::FileFault::parse);
    EXPECT_EQ(fault.message, file + ": changed while being read");
    EXPECT_EQ(af.num_arguments, 0);
  }
  // Unchanged, the same file reads as ever; and a SIGBUS outside a read still
  // ends the process, the previous action restored.
  g_change = nullptr;
  write_text();
  Af af;
  EXPECT_EQ(vash::read_af_file(file, vash::AfFormat::i23, af).kind, vash::FileFault::none);
  EXPECT_EQ(af.num_arguments, 1000);
  vash::set_read_pause_for_tests(nullptr);
  std::remove(file.c_str());
  rmdir(dir_template);
  EXPECT_DEATH(raise(SIGBUS), "");  // the sanitizers' handler, where present, reports it instead
}

namespace {

// The memory check reads the limit of the process's own cgroup where its
// hierarchy is mounted (v1 and v2, namespaced mounts), never only the v1 root.
TEST(MemoryLimit, TheProcessesOwnCgroupAndItsAncestorsBound) {
  testing_support::TempDir dir;
  const std::string root = dir.path();
  auto put = [&](const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
    std::ofstream(root + path) << text << "\n";
  };
  const std::string huge = "9223372036854771712";  // v1's "no limit"
  put("/sys/fs/cgroup/memory/memory.limit_in_bytes", huge);
  put("/sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", "4000000000");
  put("/sys/fs/cgroup/memory/jobs/one/memory.limit_in_bytes", "3000000000");
  put("/sys/fs/cgroup/memory/jobs/two/memory.limit_in_bytes", huge);
  put("/v2/memory.max", "max");
  put("/v2/user/memory.max", "5000000");
  put("/v2/user/x/memory.max", "max");
  put("/v2/inner/memory.max", "7000000");
  put("/v2/spaced/memory.max", " \t6000000 ");
  put("/v2/wide/memory.max", "18446744073709551616");  // 2^64: no number the check can hold
  put("/v2/odd/memory.max", "12abc");
  const std::string v1_mount = "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
  const std::string cpu_mount = "37 36 0:32 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n";
  const std::string v2_mount = "46 36 0:42 / /v2 rw,relatime - cgroup2 cgroup2 rw\n";
  const std::string v2_namespaced = "46 36 0:42 /docker/abc /v2 rw,relatime - cgroup2 cgroup2 rw\n";
  struct Case {
    const char* what;
    std::string cgroup, mountinfo;
    uint64_t limit;
  };
  const Case cases[] = {
      {"v1: its own cgroup", "9:cpu:/\n4:memory:/jobs/one\n0::/\n", cpu_mount + v1_mount, 3000000000},
      {"v1: an ancestor's", "4:memory:/jobs/two\n", v1_mount, 4000000000},
      {"v1: the root, no limit", "4:memory:/\n", v1_mount, std::stoull(huge)},
      {"v1: no mountinfo, the usual place", "4:memory:/jobs/one\n", "", 3000000000},
      {"v1: controllers listed together", "4:cpu,memory:/jobs/one\n",
       "40 36 0:36 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,cpu,memory\n", 3000000000},
      {"v2: an ancestor's memory.max", "0::/user/x\n", v2_mount, 5000000},
      {"v2: a namespaced mount", "0::/docker/abc/inner\n", v2_namespaced, 7000000},
      {"v2: a path outside the mount's root", "0::/elsewhere\n", v2_namespaced, UINT64_MAX},
      {"no memory controller", "9:cpu:/\n", cpu_mount, UINT64_MAX},
      {"v2: blanks around the number", "0::/spaced\n", v2_mount, 6000000},
      {"v2: a number past 64 bits is no limit", "0::/wide\n", v2_mount, UINT64_MAX},
      {"v2: a word that is no number is no limit", "0::/odd\n", v2_mount, UINT64_MAX},
      {"no trailing newline, two lines", "9:cpu:/\n4:memory:/jobs/one", cpu_mount + v1_mount, 3000000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vash::cgroup_memory_limit(c.cgroup, c.mountinfo, root), c.limit) << c.what;
  }
}

}  // namespace
