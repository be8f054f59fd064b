#!/usr/bin/env bash
# The crash-safety trials (not run by CI). On a scratch board made by
# `velquin-board init`, real board calls are killed with SIGKILL (the board
# and what it runs, as when a node goes down) at a random moment of one
# stage at a time: building a packet, packing it and storing the pointers,
# delivering it by ZMODEM to rz on the caller's side, posting a reply
# packet, a call's start with its first activity record, the activity
# viewer, and `msgbase post`; each stage alone and while other nodes build
# packets, view the log and post. After every kill the board is checked with
# its own tools (`msgbase check`, the JAM reader, the user file), the reply
# packet is uploaded again, and the next caller on the killed node and on
# another node must be served at once. Prints one table row per stage;
# each trial's line and what it found go to stderr. The exit status is 0
# only when every trial was consistent and nobody was blocked.
#
#   scripts/crash-safety.sh [--trials N] [--seed S] [--stage TEXT] [--alone | --others] [--keep DIR]
#
# --trials: kills that land inside each stage (30); --seed: repeat a run;
# --stage: only stages whose name holds TEXT; --alone / --others: only the
# trials without, or with, other nodes at work; --keep: make the board in
# DIR and keep it (else it is removed, unless a trial found a fault).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh velquin-board velquin_module crash_safety >/dev/null
exec build/crash_safety "$@"
