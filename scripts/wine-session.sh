#!/usr/bin/env bash
# Usage: wine-session.sh PREFIX COMMAND [ARGS...]
# Runs COMMAND (the Windows test run) inside one Wine session on PREFIX that lasts until it
# ends. Wine's background processes (services, the desktop) start with the first program
# and keep that program's output open; started from a test, they would hold the test's
# output pipe and CTest would wait on that test until the session ended. Here they are
# started first, with no output, by one quiet program run.
set -euo pipefail
prefix=$1
shift
here=$(dirname "$0")
quiet_run() {
  "$here/../cmake/wine-run.sh" "$prefix" cmd /c exit </dev/null >/dev/null 2>&1 || true
}
export WINEPREFIX=$prefix
# The first run makes the prefix if it is new; its session ends before the lasting one.
quiet_run
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k || true' EXIT
quiet_run
"$@"
