#!/usr/bin/env bash
# Usage: compare_encodings.sh LINUX_PROGRAM WINDOWS_PROGRAM WINE_RUN WINE_PREFIX
# Writes the manifests of one tree with Chinese file and folder names and two game folders
# twice: with the Linux program and --encoding GBK, and with the Windows program under Wine
# in the Chinese locale, whose ANSI code page (936) the program takes by default. Fails
# unless both wrote the same files byte for byte, and the texts are in GBK.
set -euo pipefail
linux=$1
windows=$2
wine_run=$3
prefix=$4
if [ ! -x "$linux" ]; then
  echo "error: $linux is missing: build the Linux tree first (make test does)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
put() {
  mkdir -p "$(dirname "$work/$1")"
  printf '%s' "$2" >"$work/$1"
}
put "更新/说明.txt" "readme"
put "更新/app/其他/设置.ini" "[x]"
put "更新/app/games/象棋/主程序.lua" "print(1)"
put "更新/app/games/象棋/资源/图片.dat" "img"
put "更新/app/games/cards/规则.txt" "rules"
url="http://例子.cn/下载"

cd "$work"
"$linux" write 更新 -o linux -u "$url" --encoding GBK
env -u LC_ALL -u LC_CTYPE -u LC_MESSAGES LANG=zh_CN.UTF-8 \
  "$wine_run" "$prefix" "$windows" write 更新 -o windows -u "$url"

expected="0.json
LuaGameVersion.ini
cards.json
象棋.json"
for side in linux windows; do
  listed=$(cd "$side" && LC_ALL=C ls)
  if [ "$listed" != "$expected" ]; then
    echo "error: the $side program wrote: $listed" >&2
    exit 1
  fi
done
while read -r name; do
  cmp "linux/$name" "windows/$name"
done <<<"$expected"

gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }
grep -qF "KindID_1=$(gbk 象棋)" linux/LuaGameVersion.ini ||
  grep -qF "KindID_2=$(gbk 象棋)" linux/LuaGameVersion.ini
grep -qF "\"FileName\":\"$(gbk 说明.txt)\"" linux/0.json
grep -qF "\"URL\":\"$(gbk "$url/更新/app/games/象棋/资源/图片.dat")\"" linux/象棋.json
echo "identical GBK manifests from both programs: $(echo "$expected" | tr '\n' ' ')"
