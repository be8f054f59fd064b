#!/usr/bin/env bash
# Sets up what is needed and starts a local call on the built-in demo board
# (made on first use in the directory given, or in ~/velquin-demo). Only the
# board program and the door's module are built.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh velquin-board >/dev/null
exec build/velquin-board demo "$@"
