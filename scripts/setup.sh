#!/usr/bin/env bash
# Installs what Velquin needs to build, run and test on Debian 12, then
# builds it into build/: everything, or only the targets named
# (scripts/setup.sh velquin-board). Safe to run again: installed packages
# are skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

# clang, its sanitizer and fuzzer runtimes and llvm-symbolizer are for the fuzzers;
# libcrypt-dev (libxcrypt) hashes the callers' passwords; openssh-server and
# openssh-client carry the test of the qwk and rep commands over ssh;
# faketime and python3 run scripts/same-output.sh.
packages=(g++ cmake ninja-build libgtest-dev libbenchmark-dev zip unzip arj lhasa jlha-utils lrzsz
          strace time socat clang libclang-rt-14-dev llvm libtelnet-dev telnet libcrypt-dev
          openssh-server openssh-client faketime python3)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build "$@"
