#!/usr/bin/env bash
# Runs every benchmark of the door's speed and prints its tables: the door's
# time beside zip's, unzip's and a plain copy's in the same run, the system
# calls per exported message or posted reply, and the peak memory of a large
# build, and whole calls of the board program: a remote D over a loopback
# TCP line with rz receiving, and 12 nodes building at once. Each program runs pinned to one core (the last one, or
# VELQUIN_BENCH_CORE) and reports medians of VELQUIN_BENCH_REPETITIONS runs
# (5). Google Benchmark's own reports go to BUILD/bench-report.txt. Build
# first (scripts/setup.sh); the first run also writes the million-message
# area into /tmp/velquin-jam-bench (a few seconds).
#
#   scripts/bench.sh [build directory]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
core=${VELQUIN_BENCH_CORE:-$(($(nproc) - 1))}
repetitions=${VELQUIN_BENCH_REPETITIONS:-5}
pin=(taskset -c "$core")
runs=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for program in packet_bench reply_bench jam_bench call_bench liblock_probe.so; do
  [ -e "$build/$program" ] || { echo "bench.sh: $build/$program is missing; build first" >&2; exit 1; }
done

# Every system call the program and its children make (with follow=no, the
# program's own only: a whole D's count leaves out zip's).
follow=yes
system_calls() {
  local children=(-f)
  [ "$follow" = yes ] || children=()
  strace "${children[@]}" -c -o "$scratch/strace" "${pin[@]}" "$@" >/dev/null
  awk '$NF == "total" { print $4 }' "$scratch/strace"
}

# System calls per unit of work: the difference between doing the work
# eleven times and once, so that setting up and leaving do not count.
per_unit() {  # units-per-run program flag=... (the flag that says how often)
  local units=$1 flag=$3 once eleven
  once=$(system_calls "$2" "${@:4}" "--$flag=1")
  eleven=$(system_calls "$2" "${@:4}" "--$flag=11")
  awk -v a="$once" -v b="$eleven" -v n="$units" 'BEGIN { printf "%.2f", (b - a) / (10 * n) }'
}

report="$build/bench-report.txt"
: >"$report"
echo "## Times (pinned to core $core, medians of $repetitions)"
for program in packet_bench reply_bench jam_bench; do
  "${pin[@]}" "$build/$program" "${runs[@]}" 2>>"$report"
done
echo
echo "## Whole calls (pinned to core $core, medians of $repetitions)"
echo
"${pin[@]}" "$build/call_bench" --repetitions="$repetitions" remote nodes

# The lock waits of 12 nodes building at once: every exclusive create of a
# lock file timed inside the calls by a preloaded probe (bench/lock_probe.c;
# a tracer stopping them would make the holders keep the locks longer), and
# each wait taken from a node's first refused create to the create that
# took the lock, each hold from there to the lock's unlink.
echo "| lock waits of 12 nodes x 40 D | takes | waited | waited 50 ms or more | 99th percentile | longest | held, median | held, longest |"
echo "|---|---|---|---|---|---|---|---|"
LD_PRELOAD="$PWD/$build/liblock_probe.so" VELQUIN_LOCK_PROBE="$scratch/locks" \
  "${pin[@]}" "$build/call_bench" --repetitions=1 nodes >/dev/null
sort -k2,2 -k1,1 -k3,3g "$scratch/locks" | awk '
  { key = $1 " " $2; count[key]++; value[key, count[key]] = $3; names[$2] = 1
    if ($1 == "take" && $3 > 0) waited[$2]++
    if ($1 == "take" && $3 >= 50) long[$2]++ }
  function at(key, share) { return value[key, int(share * (count[key] - 1)) + 1] }
  END {
    for (name in names) {
      take = "take " name; hold = "hold " name
      printf "| %s | %d | %d | %d | %.1f ms | %.1f ms | %.2f ms | %.1f ms |\n", name, count[take], waited[name],
             long[name], at(take, 0.99), at(take, 1), at(hold, 0.5), at(hold, 1)
    }
  }'
echo
echo "## System calls"
echo
echo "| work | system calls per unit |"
echo "|---|---|"
for messages in 100 400 1600 6400; do
  echo "| packet of $messages messages (of 1,000,000), per message | $(per_unit "$messages" "$build/packet_bench" builds --messages="$messages") |"
done
for areas in 1 100 1000 2896; do
  echo "| packet of 400 messages from $areas areas, per message | $(per_unit 400 "$build/packet_bench" builds --areas="$areas") |"
done
for areas in 1 2896; do
  echo "| whole local D of 400 messages from $areas areas, the door's and board's, per area | $(follow=no per_unit "$areas" "$build/packet_bench" local-ds --areas="$areas") |"
done
echo "| whole local D of 400 messages from 2896 areas, limits 10,000, the door's and board's, per area | $(follow=no per_unit 2896 "$build/packet_bench" local-ds --areas=2896 --limit=10000) |"
for replies in 100 1000; do
  echo "| call posting $replies replies, per reply | $(per_unit "$replies" "$build/reply_bench" calls --replies="$replies") |"
done
echo
echo "## Peak memory"
echo
"${pin[@]}" /usr/bin/time -v "$build/packet_bench" --builds=1 --messages=6400 2>"$scratch/time" >/dev/null
awk -F': ' '/Maximum resident set size/ { printf "| one call building 6,400 messages from 1,000,000 | %.1f MB |\n", $2 / 1024 }' "$scratch/time"
