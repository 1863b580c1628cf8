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

for target in pe_version_fuzz utf8_fuzz; do
  echo "== $target: ${seconds}s"
  "$build/bin/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$target/" "$build/corpus/$target" 2>&1 |
    grep -E '^(#[0-9]+ *DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' || true
  if compgen -G "$build/crashes/$target/*" >/dev/null; then
    echo "error: $target found crashes in $build/crashes/$target" >&2
    exit 1
  fi
done
