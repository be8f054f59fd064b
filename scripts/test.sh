#!/usr/bin/env bash
# Sets up what is needed and runs every test: the suite, the suite again
# under the address and undefined-behaviour sanitizers (in build-asan/), and
# each fuzzer for a short while (scripts/fuzz.sh, in build-fuzz/). Every
# stage runs; the script fails when one of them did.
#
#   VELQUIN_JOBS          how many tests, fuzzers and compiles of the sanitizer and fuzzer
#                         builds run at once (default: every core)
#   VELQUIN_FUZZ_SECONDS  how long each fuzzer runs (default 30)
#   VELQUIN_DETECT_LEAKS  0 turns the sanitizers' leak reports off (default 1: on)
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1

jobs=${VELQUIN_JOBS:-$(nproc)}
detect_leaks=${VELQUIN_DETECT_LEAKS:-1}
failed=()

echo "== the suite"
(cd build && ctest --output-on-failure -j "$jobs") || failed+=("the suite")

echo "== the suite under the sanitizers"
sanitizers="-fsanitize=address,undefined -fno-omit-frame-pointer"
if cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELQUIN_BENCHMARKS=OFF \
     -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
     -DCMAKE_MODULE_LINKER_FLAGS="$sanitizers" >/dev/null &&
   ninja -C build-asan -j "$jobs"; then
  (cd build-asan &&
     ASAN_OPTIONS=detect_leaks=$detect_leaks UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
       ctest --output-on-failure -j "$jobs") || failed+=("the suite under the sanitizers")
else
  failed+=("the sanitizer build")
fi

echo "== the fuzzers"
VELQUIN_DETECT_LEAKS=$detect_leaks scripts/fuzz.sh -t "${VELQUIN_FUZZ_SECONDS:-30}" -j "$jobs" ||
  failed+=("the fuzzers")

if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "every test passed"
