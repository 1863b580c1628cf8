#!/usr/bin/env bash
# Waits for a top-level X window named exactly NAME and prints its id.
#
# Usage: wait-for-window.sh NAME [SECONDS]   (default 30; exit 1 when none appears)
set -u
name=$1
seconds=${2:-30}
for ((i = 0; i < seconds * 2; i++)); do
  found=$(xdotool search --name "^$name\$" 2>/dev/null | head -n1)
  [ -n "$found" ] && { echo "$found"; exit 0; }
  sleep 0.5
done
exit 1
