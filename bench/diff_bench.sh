#!/usr/bin/env bash
# Times `tarnvel diff` on two generated releases of ENTRIES elements each (default
# 1,000,000) in 100 kinds, the new one with 1% of the files changed, 0.5% added, 0.5%
# removed and 0.1% moved to another kind, and prints each format's wall time, CPU time (user
# and system, which a busy machine changes less) and peak memory (GNU time's maximum resident
# set size) side by side, with the manifests' size.
#
# Usage: bench/diff_bench.sh [TARNVEL] [WORK_FOLDER]
#   TARNVEL      the program to time (default: build/linux/bin/tarnvel)
#   WORK_FOLDER  where the releases go, about 600 MB for a million entries, in a new folder
#                made for the run and removed at the end; nothing else in it is touched
#                (default: /tmp)
# ENTRIES=n sets the number of elements of each release; RUNS=n the timed runs per format
# (default 3; the best time and the largest peak count).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
tarnvel="$(realpath "${1:-$here/build/linux/bin/tarnvel}")"
entries="${ENTRIES:-1000000}"
runs="${RUNS:-3}"
[[ -x "$tarnvel" ]] || { echo "no program at $tarnvel (make build-linux first)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "diff_bench needs GNU time (/usr/bin/time)" >&2; exit 1; }

mkdir -p "${2:-/tmp}"
work="$(mktemp -d "${2:-/tmp}/tarnvel-diff-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "generating two releases of $entries entries in $work ..."
python3 - "$work" "$entries" <<'PY'
import hashlib, os, random, sys
work, entries = sys.argv[1], int(sys.argv[2])
rng = random.Random(1)
kinds = ["game%02d" % k for k in range(99)] + ["0"]

# `home` is the kind that the path names; a moved file is in another kind's manifest.
def element(home, index, md5, length):
    local = "" if home == "0" else "app/games/%s/res/%d/" % (home, index % 97)
    name = "file%07d.dat" % index
    return ('\t{\r\n\t\t\t"FileName":"%s",\r\n\t\t\t"FileMD5":"%s",\r\n\t\t\t"Length":%d,\r\n'
            '\t\t\t"LocalPath":"%s",\r\n\t\t\t"URL":"http://cdn.example/upd/upd/%s%s"\r\n\t}\r\n'
            % (name, md5, length, local, local, name))

def files():
    for index in range(entries):
        kind = kinds[index % len(kinds)]
        md5 = hashlib.md5(b"%d" % index).hexdigest().upper()
        yield kind, kind, index, md5, 1000 + index % 100000

def write(folder, items):
    os.makedirs(folder, exist_ok=True)
    by_kind = {}
    for kind, home, index, md5, length in items:
        by_kind.setdefault(kind, []).append(element(home, index, md5, length))
    lines = ["[VersionInfo]"]
    for n, (kind, elements) in enumerate(by_kind.items(), 1):
        data = ('{"FileList":[\r\n' + ",".join(elements) + "]}").encode()
        with open(os.path.join(folder, kind + ".json"), "wb") as out:
            out.write(data)
        lines += ["KindID_%d=%s" % (n, kind), "MD5_%d=%s" % (n, hashlib.md5(data).hexdigest().upper())]
    lines.append("Count=%d" % len(by_kind))
    with open(os.path.join(folder, "LuaGameVersion.ini"), "wb") as out:
        out.write("\r\n".join(lines).encode())

old = list(files())
write(os.path.join(work, "old"), old)
new = []
for kind, home, index, md5, length in old:
    roll = rng.random()
    if roll < 0.005:
        continue  # removed
    if roll < 0.015:
        md5, length = hashlib.md5(b"new %d" % index).hexdigest().upper(), length + 1
    elif roll < 0.016:
        kind = "0" if kind != "0" else kinds[0]  # moved: same path, another manifest
    new.append((kind, home, index, md5, length))
for index in range(entries, entries + entries // 200):
    new.append((kinds[index % len(kinds)], kinds[index % len(kinds)], index, hashlib.md5(b"%d" % index).hexdigest().upper(), 4096))
write(os.path.join(work, "new"), new)
PY
printf 'each release: %s in %s manifests\n' "$(du -sh "$work/old" | cut -f1)" \
    "$(ls "$work/old"/*.json | wc -l)"

printf '%-8s %10s %10s %14s %12s\n' format "best time" "cpu time" "peak memory" "output"
for format in table csv json; do
    best=""
    cpu=""
    peak=0
    for ((run = 0; run < runs; ++run)); do
        set +e
        /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$tarnvel" diff "$work/old" "$work/new" \
            --format "$format" --encoding UTF-8 >"$work/out.$format"
        code=$?
        set -e
        [[ $code -eq 2 ]] || { echo "diff ended with $code, not 2" >&2; exit 1; }
        read -r seconds user system kib < <(tail -n 1 "$work/time")
        if [[ -z $best ]] || awk "BEGIN { exit !($seconds < $best) }"; then
            best=$seconds
            cpu=$(awk "BEGIN { printf \"%.2f\", $user + $system }")
        fi
        ((kib > peak)) && peak=$kib
    done
    printf '%-8s %9ss %9ss %10s MiB %12s\n' "$format" "$best" "$cpu" "$((peak / 1024))" \
        "$(du -h "$work/out.$format" | cut -f1)"
done
tail -n 1 "$work/out.table"
