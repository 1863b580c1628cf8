#!/usr/bin/env bash
# Usage: leave-nothing-running.sh COMMAND [ARGS...]
# Runs COMMAND (a whole test run) with a mark in its environment that every process it
# starts inherits, Wine's servers and services and the tests' web servers included. When it
# has ended, a process that still carries the mark was left behind: each is named (ps),
# ended, and the run fails.
set -u
mark=$$-$(date +%s%N)
status=0
TARNVEL_TEST_RUN=$mark "$@" || status=$?

# The processes that carry the mark; this script's own do not.
left_behind() {
  grep -lsxzF "TARNVEL_TEST_RUN=$mark" /proc/[0-9]*/environ | cut -d/ -f3
}

# Wine's server ends a few seconds after its last program; what is ending gets 10 s.
for _ in $(seq 20); do
  pids=$(left_behind)
  [ -z "$pids" ] && break
  sleep 0.5
done
if [ -n "$pids" ]; then
  echo "FAIL: the test run left these processes running; they are ended now:" >&2
  # shellcheck disable=SC2086
  ps -o pid,ppid,args -p "$(echo $pids | tr ' ' ',')" >&2
  # shellcheck disable=SC2086
  kill $pids 2>/dev/null
  exit 1
fi
echo "The test run left no process running."
exit "$status"
