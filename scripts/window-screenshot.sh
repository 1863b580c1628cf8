#!/usr/bin/env bash
# Usage: window-screenshot.sh TARNVEL_EXE OUTPUT_PNG
# Makes the README's picture of the window: starts TARNVEL_EXE under Wine on a virtual
# display of its own, in a fresh Wine prefix with a Chinese font, presses "添加目录" (add
# folder), confirms the picker on the example tree examples/update and grabs the main window
# into OUTPUT_PNG. Then it presses "保存文件" (save) and checks the manifests it wrote, so
# that the picture is known to show that tree. Every wait is bounded.
set -euo pipefail
if [ -z "${TARNVEL_SCREENSHOT_DISPLAY:-}" ]; then
  export TARNVEL_SCREENSHOT_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
program=$(realpath "$1")
output=$(realpath -m "$2")
tree=$(realpath "$(dirname "$0")/../examples/update")
caption='服务器配置自动生成XML'
fail() {
  echo "error: $*" >&2
  exit 1
}

work=$(mktemp -d)
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
trap 'wineserver -k 2>/dev/null || true; timeout 30 wineserver -w 2>/dev/null || true; rm -rf "$work"' EXIT
timeout 240 wineboot --init >/dev/null 2>&1 || fail "wineboot did not make the prefix"
# Dialogs draw with Wine's Tahoma, which has no Chinese characters: WenQuanYi Micro Hei is
# linked in behind it, as make gui does.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
  /v Tahoma /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
wineserver --wait
# The picker walks its tree down to the current directory; without drive Z: (the Linux root)
# it has C: alone to open, and reaches C:\update at once.
rm -f "$WINEPREFIX/dosdevices/z:"
drive=$WINEPREFIX/drive_c
cp -r "$tree" "$drive/update"
cp "$program" "$drive/Tarnvel.exe"
printf '[COMMON]\r\nCOMMONURL=http://cdn.example.com/game\r\n' >"$drive/Tarnvel.exe.ini"

# Waits up to 30 s for a window named $1 and prints its id.
wait_for_window() {
  "$(dirname "$0")/wait-for-window.sh" "$1" 30 || fail "no window named $1 within 30 s"
}

(cd "$drive/update" && exec wine 'C:\Tarnvel.exe' >/dev/null 2>&1) &
main=$(wait_for_window "$caption")
# The window is named before its dialog is drawn and takes clicks.
sleep 2
eval "$(xdotool getwindowgeometry --shell "$main")"
# Clicks the centre of a button of the main dialog, given in dialog units as its resource
# places it in the dialog of 383 x 255 units.
click_button() {
  xdotool mousemove --window "$main" $((($1 + $3 / 2) * WIDTH / 383)) \
    $((($2 + $4 / 2) * HEIGHT / 255)) click 1
}
click_button 77 227 50 14 # 添加目录
picker=$(wait_for_window 'Browse for Folder')
sleep 3
# The picker's OK button, in pixels of Wine's picker.
xdotool mousemove --window "$picker" 157 297 click 1
sleep 3
xdotool mousemove 1023 767
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$output"

click_button 136 227 50 14 # 保存文件
for _ in $(seq 60); do
  [ -f "$drive/update/LuaGameVersion.ini" ] && break
  sleep 0.5
done
grep -q '^Count=3' "$drive/update/LuaGameVersion.ini" 2>/dev/null ||
  fail "the window did not save the manifests of examples/update; the picture may show another folder"
grep -q '"URL":"http://cdn.example.com/game/update/readme.txt"' "$drive/update/0.json" ||
  fail "the saved manifests do not name examples/update's files"
echo "wrote $output"
