#!/usr/bin/env bash
# Usage: run-fuzz.sh BUILD_DIR SECONDS
# Runs every fuzz target for SECONDS each, on a corpus kept in BUILD_DIR/corpus/TARGET that
# starts from small seeds; a crash input is left in BUILD_DIR/crashes/TARGET.
set -euo pipefail
build=$1
seconds=$2

seed() {
  local target=$1
  mkdir -p "$build/corpus/$target" "$build/crashes/$target"
  shift
  for file in "$@"; do cp -f "$file" "$build/corpus/$target/"; done
}

seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
printf 'plain ascii' >"$seeds/ascii"
printf '\xe6\x96\x87\xe4\xbb\xb6 \xf0\x9f\x98\x80' >"$seeds/cjk"
printf 'bad \xff\xc3 \xed\xb2\x80 \xf4\x90\x80\x80' >"$seeds/invalid"
seed utf8_fuzz "$seeds"/*
seed pe_version_fuzz "$build/bin/testdata/versioned.dll"
printf '[COMMON]\r\nCOMMONURL=http://example/update\r\n' >"$seeds/settings.ini"
printf '; note\n[other]\nkey = "quoted" \n[common]\r\ncommonurl\n' >"$seeds/odd.ini"
seed ini_text_fuzz "$seeds/settings.ini" "$seeds/odd.ini"

# The example tree's manifests, written in UTF-8 and in GBK; the first byte of a manifest
# seed chooses the reader's encoding (even: UTF-8, odd: GBK).
for encoding in UTF-8 GBK; do
  "$build/bin/tarnvel" write examples/update -q -o "$seeds/$encoding" --encoding "$encoding" \
    --cache "$seeds/$encoding.cache"
  seed version_index_fuzz "$seeds/$encoding/LuaGameVersion.ini"
done
# The digest cache of that tree.
seed digest_cache_fuzz "$seeds/UTF-8.cache"
mkdir -p "$seeds/manifests"
for file in "$seeds"/UTF-8/*.json; do
  { printf '0'; cat "$file"; } >"$seeds/manifests/utf8-$(basename "$file")"
done
printf '1{"FileList":[{"FileName":"\x81\\.lua","FileMD5":"","Length":0,"LocalPath":"","URL":"\\u4E57"}]}' \
  >"$seeds/manifests/gbk"
seed manifest_reader_fuzz "$seeds"/manifests/*

# Pattern files, then after a NUL the paths matched against them.
printf '# litter\n*.bak\n.svn/\n!keep.bak\n/app/**/tmp\n[a-c]?.txt\n\0app/x.bak\napp/games/.svn\nb1.txt' \
  >"$seeds/patterns"
printf '**/\xe8\xb1\xa1\xe6\xa3\x8b/*\\ \n[!0-9]*\0\xe8\xb1\xa1\xe6\xa3\x8b/x y \nA/B' >"$seeds/cjk-patterns"
seed exclude_patterns_fuzz "$seeds/patterns" "$seeds/cjk-patterns"

for target in digest_cache_fuzz exclude_patterns_fuzz ini_text_fuzz manifest_reader_fuzz pe_version_fuzz utf8_fuzz version_index_fuzz; do
  echo "== $target: ${seconds}s"
  "$build/bin/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$target/" "$build/corpus/$target" 2>&1 |
    grep -E '^(#[0-9]+[[:space:]]*DONE|Done [0-9]+ runs|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' || true
  if compgen -G "$build/crashes/$target/*" >/dev/null; then
    echo "error: $target found crashes in $build/crashes/$target" >&2
    exit 1
  fi
done
