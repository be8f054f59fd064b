#!/usr/bin/env bash
# The fault trials (not run by CI). On the crash trials' scratch board, one
# fault at a time stands in a caller's way while he asks for the main menu,
# an upload or a packet, or hangs up while he is kept waiting: a node
# stopped with SIGSTOP (the board and what it runs) while it holds
# LOG.$$$, SERIAL.$$$, VELQUIN.BSY or a base's write lock, then let go on;
# a zip that never returns, with program_seconds 2; a node directory and
# the module directory behind read-only bind mounts (root passes over file
# modes, not over a read-only mount); a full disk (a small tmpfs) under a
# build and under a posting. After each trial the board is checked as after
# a crash, the next callers must be served at once, and nothing may be left
# running. Prints one table row per fault and ask; each trial's line and
# what it found go to stderr. The exit status is 0 only when every trial
# was consistent and nobody was blocked. Needs root.
#
#   scripts/fault-trials.sh [--trials N] [--seed S] [--fault TEXT] [--hold MS] [--keep DIR]
#
# --trials: trials of each fault and ask (3); --seed: repeat a run;
# --fault: only faults whose name holds TEXT; --hold: how long a node stays
# stopped (6000 ms); --keep: make the board in DIR and keep it (else it is
# removed, unless a trial found a fault; area FULL's base lives on its
# tmpfs and goes with it).
#
# The trials run as the first process of a process namespace and in a mount
# namespace of their own: when they end, however they end, the kernel ends
# every call and program still in the namespace, stopped or not, and takes
# its mounts away. An interrupt ends them at once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh velquin-board velquin_module fault_trials >/dev/null
trials=""
stop_trials() {
  [ -n "$trials" ] && kill -KILL "$trials" 2>/dev/null || true
}
trap 'stop_trials; exit 130' INT TERM
trap stop_trials EXIT
unshare --pid --fork --kill-child --mount --mount-proc build/fault_trials "$@" &
trials=$!
status=0
wait "$trials" || status=$?
trials=""
exit "$status"
