#!/usr/bin/env bash
# Usage: run-gui.sh PROGRAM
# Starts the window program under Wine on the current X display ($DISPLAY), in the folder
# out/gui, where its save command writes the manifests. The Wine prefix beside the program
# (build/windows/gui-prefix) is made on first use.
set -euo pipefail
program=$(realpath "$1")
if [ -z "${DISPLAY:-}" ]; then
  echo "error: no X display; set DISPLAY" >&2
  exit 1
fi
export WINEPREFIX=${WINEPREFIX:-$(dirname "$program")/../gui-prefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/.tarnvel-gui-ready" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  # Dialogs ask for "MS Shell Dlg", which Wine draws with its own Tahoma. That font has no
  # Chinese characters, so the system's WenQuanYi Micro Hei is linked in behind it.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v Tahoma /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
  wineserver --wait || true
  touch "$WINEPREFIX/.tarnvel-gui-ready"
fi
mkdir -p out/gui
cd out/gui
exec wine "$program"
