#!/usr/bin/env bash
# Builds the fuzzers of fuzz/ (into build-fuzz/, with clang, under the
# address and undefined-behaviour sanitizers) and runs each for a while.
#
#   scripts/fuzz.sh [-t SECONDS] [-j JOBS] [-o DIRECTORY] [HARNESS...]
#
#   -t  how long each harness runs (default 60 seconds)
#   -j  how many harnesses run at once (default 1)
#   -o  where the corpora grow and findings are kept, outside the repository
#       (default ~/.cache/velquin-fuzz): DIRECTORY/<harness>/corpus holds what
#       the harness found worth keeping, DIRECTORY/<harness>/last.log its last
#       run; each run starts from that and from fuzz/corpus/<harness>
#   HARNESS  rep_posting, jam_base, ... (default: every fuzz/*_fuzzer.cpp)
#
# Prints one line per harness. When one finds something it is left in
# DIRECTORY/<harness>/ (crash-, leak-, timeout- or oom-<hash>), the line
# names it, and the script fails. Leak reports are on unless
# VELQUIN_DETECT_LEAKS=0; VELQUIN_JOBS, when set, is how many compile at once.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

usage() {
  sed -n 's/^# \{0,1\}//; 5,13p' "$0" >&2
  exit 2
}

seconds=60
jobs=1
out=${XDG_CACHE_HOME:-$HOME/.cache}/velquin-fuzz
while getopts "t:j:o:" option; do
  case $option in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    o) out=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[[ $seconds =~ ^[0-9]+$ && $jobs =~ ^[1-9][0-9]*$ ]] || usage
mkdir -p "$out"
out=$(cd "$out" && pwd)
detect_leaks=${VELQUIN_DETECT_LEAKS:-1}

if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  harnesses=()
  for source in fuzz/*_fuzzer.cpp; do
    name=$(basename "$source" .cpp)
    harnesses+=("${name%_fuzzer}")
  done
fi
for name in "${harnesses[@]}"; do
  [ -f "fuzz/${name}_fuzzer.cpp" ] || { echo "fuzz.sh: no harness fuzz/${name}_fuzzer.cpp" >&2; exit 2; }
done

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVELQUIN_FUZZERS=ON -DVELQUIN_BENCHMARKS=OFF >/dev/null
if ! build_log=$(ninja -C build-fuzz ${VELQUIN_JOBS:+-j "$VELQUIN_JOBS"} fuzzers 2>&1); then
  echo "$build_log" >&2
  exit 1
fi

# Runs one harness; its result line goes to DIRECTORY/<harness>/result.
run_harness() {
  local name=$1
  local dir=$out/$name
  mkdir -p "$dir/corpus"
  local options=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -detect_leaks="$detect_leaks"
                 -artifact_prefix="$dir/" -print_final_stats=1)
  [ -f "fuzz/dict/$name.dict" ] && options+=(-dict="$source_dir/fuzz/dict/$name.dict")
  local status=0
  # The leak setting holds for each input and for the check at the end.
  ASAN_OPTIONS="detect_leaks=$detect_leaks${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
    "build-fuzz/fuzz/${name}_fuzzer" "${options[@]}" "$dir/corpus" "$source_dir/fuzz/corpus/$name" \
    >"$dir/last.log" 2>&1 || status=$?

  local runs coverage found
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/last.log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$dir/last.log" | tail -1 | cut -d' ' -f2 || true)
  found=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$dir/last.log" | tail -1)
  if [ "$status" -eq 0 ] && [ -z "$found" ]; then
    printf 'ok     %-14s %5ss %9s runs  coverage %s\n' "$name" "$seconds" "${runs:-?}" "${coverage:-?}" >"$dir/result"
  else
    local what
    what=$(grep -m1 -E 'ERROR: |fuzz: expected|runtime error:|SUMMARY: ' "$dir/last.log" || echo "exit status $status")
    printf 'FOUND  %-14s %s\n       %s\n       log: %s\n' "$name" "${found:-(no input written)}" "$what" \
      "$dir/last.log" >"$dir/result"
  fi
}

running=0
for name in "${harnesses[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  rm -f "$out/$name/result"
  run_harness "$name" &
  running=$((running + 1))
done
wait || true

failed=0
for name in "${harnesses[@]}"; do
  result=$out/$name/result
  [ -f "$result" ] || printf 'FOUND  %-14s (the run ended without a result: see %s)\n' "$name" "$out/$name/last.log" >"$result"
  cat "$result"
  grep -q '^ok ' "$result" || failed=1
done
exit "$failed"
