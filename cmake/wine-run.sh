#!/usr/bin/env bash
# Usage: wine-run.sh PREFIX PROGRAM [ARGS...]
# Runs a Windows program under Wine with the given prefix (one inside the build tree).
# The first call creates the prefix under a lock, so that parallel tests wait for it
# instead of racing or timing out on it. Wine's debug output is off.
set -euo pipefail
export WINEPREFIX=$1
shift
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/.tarnvel-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.tarnvel-ready" ]; then
      wineboot --init >/dev/null 2>&1 || true
      # No window manager runs on the tests' virtual display; windows that Wine leaves to
      # one wait two seconds for it each time they are hidden.
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
      wineserver --wait || true
      touch "$WINEPREFIX/.tarnvel-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# Wine's background processes start with whichever program first needs them and keep its
# output open for as long as they run. The program writes into files instead of the caller's
# pipes, so that the caller (CTest) sees the end of the output when the program ends.
out=$(mktemp)
err=$(mktemp)
trap 'cat "$out"; cat "$err" >&2; rm -f "$out" "$err"' EXIT
status=0
wine "$@" >"$out" 2>"$err" || status=$?
exit "$status"
