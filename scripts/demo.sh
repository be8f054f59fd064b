#!/usr/bin/env bash
# Sets up what is needed and starts a local call on the built-in demo board
# (made on first use in the directory given, or in ~/velquin-demo).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
exec build/velquin-board demo "$@"
