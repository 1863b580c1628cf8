#!/usr/bin/env bash
# Usage: zip_test.sh ZIP WORK
# Unpacks the Windows zip into WORK (made afresh) and runs its programs in a Wine prefix of
# their own there, as on a machine that has nothing else: the programs are stripped,
# tarnvel-cli.exe prints the package's version and Tarnvel.exe shows its main window. The
# window is looked for on a virtual display of the test's own, where no other test's window
# can stand in for it. Every wait is bounded; the prefix's Wine processes end with the test.
set -euo pipefail
if [ -z "${TARNVEL_ZIP_TEST_DISPLAY:-}" ]; then
  export TARNVEL_ZIP_TEST_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
zip=$1
work=$2
caption='服务器配置自动生成XML'
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -f "$zip" ] || fail "no package $zip: run make package first"

rm -rf "$work"
mkdir -p "$work/run"
unzip -q "$zip" -d "$work/app"
contents=$(cd "$work/app" && find . -type f | sort | tr '\n' ' ')
[ "$contents" = "./README.md ./Tarnvel.exe ./tarnvel-cli.exe " ] || fail "the zip holds: $contents"
for program in Tarnvel.exe tarnvel-cli.exe; do
  if x86_64-w64-mingw32-objdump -h "$work/app/$program" | grep -q '\.debug_'; then
    fail "$program holds debug information"
  fi
done

export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The prefix is large; the unpacked zip stays for a look after a failure.
trap 'wineserver -k 2>/dev/null || true; timeout 30 wineserver -w 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
timeout 240 wineboot --init >/dev/null 2>&1 || fail "wineboot did not make the prefix within 240 s"

# The version: the zip's name carries it.
version=$(basename "$zip" -win64.zip)
version=${version#Tarnvel-}
said=$(cd "$work/run" && timeout 60 wine "$work/app/tarnvel-cli.exe" --version 2>/dev/null | tr -d '\r')
[ "$said" = "tarnvel $version" ] || fail "tarnvel-cli.exe --version says '$said', the zip $version"

# The window: a top-level window with the main caption, within 60 s.
(cd "$work/run" && exec wine "$work/app/Tarnvel.exe" >/dev/null 2>&1) &
window=$("$(dirname "$0")/../scripts/wait-for-window.sh" "$caption" 60) ||
  fail "Tarnvel.exe showed no window captioned $caption within 60 s"
echo "ok: tarnvel-cli.exe says '$said'; Tarnvel.exe shows window $window"
