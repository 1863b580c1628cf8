#!/usr/bin/env bash
# Usage: refuse_best_fit_kind.sh WINDOWS_PROGRAM WINE_RUN WINE_PREFIX
# Writes the manifests of a tree with the game folders Ārena and Arena with the Windows
# program under Wine in the C locale (its file names in UTF-8), whose ANSI code page (1252)
# the program takes by default; that code page writes "Ā" as "A" by best fit, so a pair
# for Ārena would name Arena.json. Fails unless Ārena is refused and named on stderr with the code
# page, and the version file pairs Arena and 0 only.
set -euo pipefail
windows=$1
wine_run=$2
prefix=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/upd/app/games/Ārena" "$work/upd/app/games/Arena"
printf 'refused' >"$work/upd/app/games/Ārena/main.lua"
printf 'kept' >"$work/upd/app/games/Arena/main.lua"
printf 'general' >"$work/upd/readme.txt"

cd "$work"
status=0
env -u LC_ALL -u LC_CTYPE -u LC_MESSAGES LANG=C.UTF-8 \
  "$wine_run" "$prefix" "$windows" write upd -o out -u default 2>errors.txt || status=$?
if [ "$status" -ne 1 ]; then
  echo "error: the program ended with $status, not 1 (done, with problems):" >&2
  cat errors.txt >&2
  exit 1
fi
if ! grep -F "Ārena.json" errors.txt | grep -qF "CP1252"; then
  echo "error: no line names Ārena.json and code page 1252:" >&2
  cat errors.txt >&2
  exit 1
fi
listed=$(cd out && LC_ALL=C ls | tr '\n' ' ')
if [ "$listed" != "0.json Arena.json LuaGameVersion.ini " ]; then
  echo "error: the program wrote: $listed" >&2
  exit 1
fi
kinds=$(tr -d '\r' <out/LuaGameVersion.ini | grep '^KindID_' | tr '\n' ' ')
if [ "$kinds" != "KindID_1=Arena KindID_2=0 " ]; then
  echo "error: the version file pairs: $kinds" >&2
  exit 1
fi
echo "Ārena refused under code page 1252; the version file pairs: $kinds"
