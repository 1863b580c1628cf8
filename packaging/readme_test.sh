#!/usr/bin/env bash
# Usage: readme_test.sh README TARNVEL EXAMPLES NGINX_FIXTURE
# Runs every command that the README shows in a ```sh block, in order, as a user would: in a
# fresh folder holding a copy of the example tree as examples/update, with TARNVEL as
# `tarnvel` on the PATH, each block under `set -e`, so that a command that fails or exits
# with anything but 0 fails the test. The README's web server, http://cdn.example.com/game,
# is an nginx of the test's own on 127.0.0.1 (NGINX_FIXTURE), into which the test uploads
# out/ and the tree where the README says to upload them (its ```text block).
set -euo pipefail
readme=$(realpath "$1")
tarnvel=$(realpath "$2")
examples=$(realpath "$3")
fixture=$(realpath "$4")
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
server="$work/server"
trap 'bash "$fixture" stop "$server" || true; rm -rf "$work"' EXIT
bash "$fixture" start "$server"
base_url="$(cat "$server/url")/game"

mkdir -p "$work/run/examples" "$work/bin"
cp -r "$examples" "$work/run/examples/update"
ln -s "$tarnvel" "$work/bin/tarnvel"

# The ```sh blocks, one file each, with the example server's URL put in for the real one.
awk -v dir="$work" -v url="$base_url" '
  /^```sh$/ { n++; file = sprintf("%s/block%02d.sh", dir, n); inside = 1; next }
  /^```/ { inside = 0; next }
  inside { gsub("http://cdn.example.com/game", url); print > file }
' "$readme"
blocks=("$work"/block*.sh)
[ -e "${blocks[0]}" ] || fail "the README shows no \`\`\`sh block"

upload() {
  mkdir -p "$server/www/game/update"
  cp -r "$work/run/examples/update/." "$server/www/game/update/"
  cp "$work/run/out/"*.json "$work/run/out/LuaGameVersion.ini" "$server/www/game/"
}

for block in "${blocks[@]}"; do
  # The upload comes before the first block that reads the server.
  if grep -q 'tarnvel verify' "$block" && [ ! -d "$server/www/game" ]; then
    upload
  fi
  echo "== $(basename "$block")"
  cat "$block"
  (cd "$work/run" && PATH="$work/bin:$PATH" bash -e "$block") ||
    fail "a command of the README's $(basename "$block") failed (above)"
done
echo "every command of the README ran: ${#blocks[@]} blocks"
