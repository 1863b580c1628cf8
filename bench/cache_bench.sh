#!/usr/bin/env bash
# Times republishing with a warm digest cache beside a cold write, side by side in one
# hyperfine run per tree, page cache warm in both, and checks that the manifests are the
# same bytes. Then, on a copy of the small tree with one file changed, counts the opens of
# files under the tree (strace) and reads the run's own count; then the cache's bytes per
# entry and the memory it adds per entry (GNU time's peak resident set).
#
#   tail    ~20,000 files of long-tailed sizes, 2 GiB in all
#   small   100,000 files of 0-4 KiB
#
# Usage: bench/cache_bench.sh [TARNVEL] [TREES]
#   TARNVEL  the program to time (default: build/linux/bin/tarnvel)
#   TREES    a folder holding the trees tail/ and small/ that bench/make_trees.py makes
#            (default: /work/trees when it has them, else they are made in a new folder
#            under /tmp, removed at the end)
# RUNS=n sets the timed runs per command (default 5).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
tarnvel="$(realpath "${1:-$here/build/linux/bin/tarnvel}")"
runs="${RUNS:-5}"
[[ -x "$tarnvel" ]] || { echo "no program at $tarnvel (make build-linux first)" >&2; exit 1; }
for tool in hyperfine strace /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "cache_bench needs $tool" >&2; exit 1; }
done

work="$(mktemp -d /tmp/tarnvel-cache-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
trees="${2:-/work/trees}"
if [[ ! -d "$trees/tail" || ! -d "$trees/small" ]]; then
    trees="$work/trees"
    echo "generating the trees in $trees ..."
    python3 "$here/bench/make_trees.py" "$trees" " tail small "
fi

# side_by_side TREE: a cold write beside a write with a warm cache, in one hyperfine run.
side_by_side() {
    local tree="$1" cache="$work/$1.cache"
    rm -f "$cache"
    # The cache is warm before the timing: this run reads every file and writes it.
    "$tarnvel" write "$trees/$tree" -q --no-progress -o "$work/$tree-warm" --cache "$cache"
    hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/$tree.json" \
        -n "cold write ($tree)" "'$tarnvel' write '$trees/$tree' -q --no-progress -o '$work/$tree-cold'" \
        -n "warm cache ($tree)" "'$tarnvel' write '$trees/$tree' -q --no-progress -o '$work/$tree-warm' --cache '$cache'"
    diff -r "$work/$tree-cold" "$work/$tree-warm" >/dev/null ||
        { echo "error: the manifests of $tree differ with the cache" >&2; exit 1; }
    python3 - "$work/$tree.json" "$tree" <<'PY'
import json, sys
cold, warm = (r["mean"] for r in json.load(open(sys.argv[1]))["results"])
print("%s: cold %.3f s, warm cache %.3f s: %.1fx faster; manifests identical" % (sys.argv[2], cold, warm, cold / warm))
PY
}

side_by_side tail
side_by_side small

echo
echo "== one file of the small tree changed"
copy="$work/small-copy"
cp -a "$trees/small" "$copy"
# The copy's change times are new: a cache trusts them from a second past their step on.
sleep 2
cache="$work/copy.cache"
"$tarnvel" write "$copy" -q --no-progress -o "$work/copy-out" --cache "$cache"
changed="$(find "$copy" -type f | sort | sed -n 5000p)"
printf 'changed' >>"$changed"
strace -f -e trace=open,openat -o "$work/strace.txt" \
    "$tarnvel" write "$copy" --no-progress -o "$work/copy-out" --cache "$cache" | grep '^Cache:'
# The opens of files under the tree; the walk's opens of its folders carry O_DIRECTORY.
opens=$(grep -F "\"$copy/" "$work/strace.txt" | grep -v O_DIRECTORY | grep -c . || true)
echo "files opened under the tree: $opens"
grep -F "\"$copy/" "$work/strace.txt" | grep -v O_DIRECTORY | sed 's/^/  /' | head -5

echo
echo "== size and memory"
entries=$(find "$trees/small" -type f | wc -l)
bytes=$(stat -c %s "$work/small.cache")
python3 -c "print('cache file: %d bytes for %d entries, %.1f bytes per entry' % ($bytes, $entries, $bytes / $entries))"
peak() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}
cold_kib=$(peak "$tarnvel" write "$trees/small" -q --no-progress -o "$work/small-cold")
warm_kib=$(peak "$tarnvel" write "$trees/small" -q --no-progress -o "$work/small-warm" --cache "$work/small.cache")
python3 -c "print('peak memory: %d KiB without a cache, %d KiB with a warm one: %.0f bytes more per entry' % ($cold_kib, $warm_kib, ($warm_kib - $cold_kib) * 1024 / $entries))"
