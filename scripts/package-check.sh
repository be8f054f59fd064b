#!/usr/bin/env bash
# Builds the Debian package in build-package/ (the board and the door only,
# no tests) and runs lintian on it: fails on any error lintian finds, and
# prints its warnings and notes. Not part of the suite: a package build
# takes a while. lintian is installed when missing.
#   scripts/package-check.sh [-DVELQUIN_MAINTAINER="Name <mail>"] ...
# The arguments go to cmake as they stand.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v lintian >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends lintian
fi

build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUIN_TESTS=OFF \
  -DVELQUIN_BENCHMARKS=OFF "$@" >/dev/null
ninja -C "$build" -j "${VELQUIN_JOBS:-$(nproc)}" >/dev/null
rm -f "$build"/velquin_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/velquin_*.deb)
echo "$package"
# lintian warns that it runs as root; that says nothing of the package.
status=0
lintian --info --display-info "$package" 2>&1 | grep -v 'running with root privileges' || true
lintian "$package" >/dev/null 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "lintian found errors in $package" >&2
  exit 1
fi
echo "lintian: no errors"
