#!/usr/bin/env bash
# One command on a fresh Debian 12 machine: install the Debian packages that are
# missing, build both programs, and answer a sample question.
#   scripts/setup.sh            install, build into build/, answer the sample
#   scripts/setup.sh --deps     only install what is missing
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcli11-dev hyperfine libcadical-dev
  clang-14 libclang-rt-14-dev
  python3 python3-numpy python3-torch python3-networkx python3-matplotlib gringo
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
[ "${1:-}" = "--deps" ] && exit 0

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVASH_STATIC_PROGRAMS=ON >/dev/null
cmake --build build -j"$(nproc)" --target vash-orvix norra norra-features

# vash-orvix finds norra on PATH; the build folder holds both.
export PATH="$PWD/build/bin:$PATH"
echo "sample: vash-orvix -p DC-CO -f examples/sample.i23 -a 2"
vash-orvix -p DC-CO -f examples/sample.i23 -a 2
