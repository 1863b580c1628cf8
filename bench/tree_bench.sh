#!/usr/bin/env bash
# Times `tarnvel write` beside hashdeep, md5deep, `xargs -P2 md5sum` and `openssl md5` on
# four generated trees, each run with the files in the page cache, and prints every ratio
# (the other tool's time over tarnvel's: above 1 means tarnvel is faster).
#
#   large     8 files of 256 MiB
#   tail      ~20,000 files of long-tailed sizes, 2 GiB in all
#   small     100,000 files of 0-4 KiB
#   single    one file of 1 GiB (beside openssl md5)
#
# Usage: bench/tree_bench.sh [TARNVEL] [WORK_FOLDER]
#   TARNVEL      the program to time (default: build/linux/bin/tarnvel)
#   WORK_FOLDER  where the trees go, about 5.5 GiB, in a new folder made for the run and
#                removed at the end; nothing else in it is touched (default: /tmp)
# RUNS=n sets the timed runs per command (default 3; the best counts without hyperfine,
# the mean with it). TREES="large tail small single" (the default) chooses the trees.
# PREVIOUS=PROGRAM also times an earlier build of tarnvel beside this one on each tree.
# JOBS=n runs both with `-j n` (default: the program's own choice); with JOBS=2 the small
# tree's targets are those of two measuring threads beside the others' two processes.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
tarnvel="$(realpath "${1:-$here/build/linux/bin/tarnvel}")"
runs="${RUNS:-3}"
jobs="${JOBS:+-j $JOBS}"
trees=" ${TREES:-large tail small single} "
[[ -x "$tarnvel" ]] || { echo "no program at $tarnvel (make build-linux first)" >&2; exit 1; }

# The tools compared: installed here when missing, so that the test suite needs none.
missing=()
command -v hashdeep >/dev/null || missing+=(hashdeep)
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v openssl >/dev/null || missing+=(openssl)
if ((${#missing[@]})); then
    if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
        apt-get install -y -qq "${missing[@]}" >/dev/null ||
            { apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null; } || true
    fi
fi
for tool in hashdeep md5deep openssl md5sum python3; do
    command -v "$tool" >/dev/null || { echo "tree_bench needs $tool" >&2; exit 1; }
done

mkdir -p "${2:-/tmp}"
work="$(mktemp -d "${2:-/tmp}/tarnvel-tree-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
avail_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if ((avail_kib < 7 * 1024 * 1024)); then
    echo "tree_bench needs about 7 GiB free in $work" >&2
    exit 1
fi

echo "generating the trees in $work ..."
python3 "$here/bench/make_trees.py" "$work" "$trees"

results="$work/results"
mkdir -p "$results"

# time_command NAME COMMAND: the command's seconds per run, page cache warm.
time_command() {
    local name="$1" command="$2"
    if command -v hyperfine >/dev/null; then
        hyperfine --style none --warmup 1 --runs "$runs" --export-json "$results/$name.json" \
            "$command" >/dev/null 2>&1
        python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' \
            "$results/$name.json"
    else
        bash -c "$command" >/dev/null 2>&1
        local best=""
        for ((run = 0; run < runs; run++)); do
            local start end
            start=$(date +%s.%N)
            bash -c "$command" >/dev/null 2>&1
            end=$(date +%s.%N)
            best=$(python3 -c "a=$end-$start; b='$best'; print(min(a, float(b)) if b else a)")
        done
        echo "$best"
    fi
}

out="$work/out"
mkdir -p "$out"
report() {
    local tree="$1" other="$2" target="$3" ours="$4" theirs="$5"
    python3 -c "
ours, theirs = $ours, $theirs
print(f'{\"$tree\":8} tarnvel {ours:7.3f} s   {\"$other\":36} {theirs:7.3f} s   ratio {theirs / ours:5.2f}   (target $target)')"
}

for tree in large tail small; do
    [[ $trees == *" $tree "* ]] || continue
    ours=$(time_command "$tree-tarnvel" "'$tarnvel' write $jobs -q --no-progress -o '$out' '$work/$tree'")
    hashdeep_s=$(time_command "$tree-hashdeep" "hashdeep -c md5 -r -j2 '$work/$tree' >/dev/null")
    md5deep_s=$(time_command "$tree-md5deep" "md5deep -r '$work/$tree' >/dev/null")
    xargs_s=$(time_command "$tree-xargs" \
        "find '$work/$tree' -type f -print0 | xargs -0 -P2 md5sum >/dev/null")
    case "$tree" in
        large | tail) hashdeep_target=">= 3" ;;
        small) hashdeep_target=">= 2" ;;
    esac
    xargs_target="-"
    if [[ $tree == small ]]; then
        xargs_target=">= 1"
        if [[ ${JOBS:-} == 2 ]]; then
            hashdeep_target=">= 3"
            xargs_target=">= 1.3"
        fi
    fi
    report "$tree" "hashdeep -c md5 -r -j2" "$hashdeep_target" "$ours" "$hashdeep_s"
    report "$tree" "md5deep -r" "-" "$ours" "$md5deep_s"
    report "$tree" "find -print0 | xargs -0 -P2 md5sum" "$xargs_target" "$ours" "$xargs_s"
    if [[ -n ${PREVIOUS:-} ]]; then
        previous_s=$(time_command "$tree-previous" \
            "'$(realpath "$PREVIOUS")' write $jobs -q --no-progress -o '$out' '$work/$tree'")
        report "$tree" "the previous tarnvel" ">= 0.97" "$ours" "$previous_s"
    fi
done

[[ $trees == *" single "* ]] || exit 0
ours=$(time_command "single-tarnvel" "'$tarnvel' write -q --no-progress -o '$out' '$work/single'")
openssl_s=$(time_command "single-openssl" "openssl md5 '$work/single/one.bin' >/dev/null")
report single "openssl md5" ">= 0.95" "$ours" "$openssl_s"
