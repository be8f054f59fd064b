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

for program in packet_bench reply_bench jam_bench call_bench; do
  [ -x "$build/$program" ] || { echo "bench.sh: $build/$program is missing; build first" >&2; exit 1; }
done

# Every system call the program and its children make.
system_calls() {
  strace -f -c -o "$scratch/strace" "${pin[@]}" "$@" >/dev/null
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
# lock file in the module directory traced (strace's seccomp filter stops
# only those calls), and each wait timed from a node's first refused create
# to the create that took the lock.
echo "| lock waits of 12 nodes x 40 D | takes | waited | waited 50 ms or more | 99th percentile | longest |"
echo "|---|---|---|---|---|---|"
strace --seccomp-bpf -ff -ttt -e trace=openat -o "$scratch/nodes" "${pin[@]}" "$build/call_bench" --repetitions=1 nodes >/dev/null
# One line "lock wait-in-ms" a take, then the figures of each lock.
awk '
  FNR == 1 { split("", first) }
  /^[0-9.]+ openat\(AT_FDCWD, ".*(SERIAL|LOG)\.\$\$\$", .*O_EXCL/ {
    name = $0; sub(/\.\$\$\$".*/, "", name); sub(/.*\//, "", name)
    if ($0 ~ /= -1 /) { if (!(name in first)) first[name] = $1; next }
    print name, (name in first) ? ($1 - first[name]) * 1000 : 0
    delete first[name]
  }' "$scratch"/nodes.* | sort -k1,1 -k2,2g | awk '
  { count[$1]++; wait[$1, count[$1]] = $2; if ($2 > 0) waited[$1]++; if ($2 >= 50) long[$1]++ }
  END {
    for (name in count) {
      n = count[name]
      printf "| %s.$$$ | %d | %d | %d | %.1f ms | %.1f ms |\n", name, n, waited[name], long[name],
             wait[name, int(0.99 * (n - 1)) + 1], wait[name, n]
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
for replies in 100 1000; do
  echo "| call posting $replies replies, per reply | $(per_unit "$replies" "$build/reply_bench" calls --replies="$replies") |"
done
echo
echo "## Peak memory"
echo
"${pin[@]}" /usr/bin/time -v "$build/packet_bench" --builds=1 --messages=6400 2>"$scratch/time" >/dev/null
awk -F': ' '/Maximum resident set size/ { printf "| one call building 6,400 messages from 1,000,000 | %.1f MB |\n", $2 / 1024 }' "$scratch/time"
