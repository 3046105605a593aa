// Writes a random i23 framework to standard output: "p af N", then M attack
// lines with attacker and target drawn uniformly from 1..N (repeats and
// self-attacks possible, as in real files). Deterministic for a given seed.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ARGUMENTS ATTACKS SEED\n", argv[0]);
    return 1;
  }
  const long n = std::atol(argv[1]);
  const long m = std::atol(argv[2]);
  std::mt19937_64 rng(std::strtoull(argv[3], nullptr, 10));
  std::uniform_int_distribution<long> arg(1, n);
  std::string buf;
  buf.reserve(1 << 20);
  buf += "p af " + std::to_string(n) + "\n";
  for (long k = 0; k < m; ++k) {
    buf += std::to_string(arg(rng));
    buf += ' ';
    buf += std::to_string(arg(rng));
    buf += '\n';
    if (buf.size() > (1 << 20) - 64) {
      std::fwrite(buf.data(), 1, buf.size(), stdout);
      buf.clear();
    }
  }
  std::fwrite(buf.data(), 1, buf.size(), stdout);
  return 0;
}
