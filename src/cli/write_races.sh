#!/usr/bin/env bash
# `tarnvel write` against a second writer and against interruptions, as a user's shell
# would run it. After each round the output folder must hold exactly one run's complete
# output, its version file matching every manifest, and no file of a save in progress.
#
# Usage: write_races.sh TARNVEL [PAIRS] [SAVES]
#   PAIRS  rounds of two concurrent writes of different trees into one folder (default 20)
#   SAVES  writes of a 150-kind tree over an earlier set, each sent SIGINT, SIGTERM, SIGHUP
#          or SIGKILL at a random moment (default 200)
set -u
# Job control, so that background jobs keep SIGINT's default effect as in a terminal.
set -m

tarnvel=$1
pairs=${2:-20}
saves=${3:-200}
# A RAM-backed folder where there is one: each save forces every file to the disk.
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/tarnvel-races.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# make_tree DIR TAG KINDS: a tree "DIR/upd" with KINDS game folders whose files say TAG.
make_tree() {
    local i
    for ((i = 1; i <= $3; i++)); do
        mkdir -p "$1/upd/app/games/g$2$i"
        printf '%s %s\n' "$2" "$i" >"$1/upd/app/games/g$2$i/f.lua"
    done
    printf '%s\n' "$2" >"$1/upd/readme.txt"
}

# whole DIR: every MD5_n of the version file is its manifest's digest, every manifest of
# the folder is one that it lists, and nothing of a save in progress is left.
whole() {
    local dir=$1
    [ -f "$dir/LuaGameVersion.ini" ] || { echo "no version file"; return 1; }
    (cd "$dir" && md5sum -- *.json) >"$work/sums" 2>/dev/null
    awk -F= 'NR == FNR {
                 sub(/\r$/, "")
                 if ($1 ~ /^KindID_/) kind[substr($1, 8)] = $2
                 else if ($1 ~ /^MD5_/) md5[substr($1, 5)] = $2
                 next
             }
             { sum[substr($0, 35)] = toupper(substr($0, 1, 32)) }
             END {
                 for (n in kind) {
                     listed[kind[n] ".json"] = 1
                     if (sum[kind[n] ".json"] != md5[n]) {
                         print "MD5_" n " does not match " kind[n] ".json"; bad = 1
                     }
                 }
                 for (f in sum) if (!(f in listed)) { print f " is not listed"; bad = 1 }
                 exit bad
             }' "$dir/LuaGameVersion.ini" "$work/sums" || return 1
    if ls -A "$dir" | grep -q -e '\.tarnvel-'; then
        echo "left: $(ls -A "$dir" | grep -e '\.tarnvel-' | head -3 | tr '\n' ' ')"
        return 1
    fi
}

# which_set DIR: "A" or "B" when DIR holds that run's complete output byte for byte (the
# write removes the manifests of the kinds it no longer lists; whole checks that none
# stays), else "mixed".
which_set() {
    local t
    for t in A B; do
        if (cd "$1" && md5sum -- $(cat "$work/names$t")) 2>/dev/null | cmp -s - "$work/sums$t"; then
            echo "$t"
            return
        fi
    done
    echo mixed
}

make_tree "$work/A" a 150
make_tree "$work/B" b 150
"$tarnvel" write "$work/A/upd" -o "$work/refA" -q -j1 || exit 1
"$tarnvel" write "$work/B/upd" -o "$work/refB" -q -j1 || exit 1
for t in A B; do
    (cd "$work/ref$t" && ls >"$work/names$t" && md5sum -- $(cat "$work/names$t") >"$work/sums$t")
done

# Concurrent pairs. Either run may save last, and the order in which the shell reaps them
# does not tell which did: a run still frees its memory and exits after its save.
for ((p = 1; p <= pairs; p++)); do
    out=$work/pair
    rm -rf "$out"
    "$tarnvel" write "$work/A/upd" -o "$out" -q -j1 2>"$work/errA" &
    pidA=$!
    "$tarnvel" write "$work/B/upd" -o "$out" -q -j1 2>"$work/errB" &
    pidB=$!
    wait "$pidA"
    codeA=$?
    wait "$pidB"
    codeB=$?
    problem=$(whole "$out") || fail "pair $p: $problem"
    [ "$(which_set "$out")" != mixed ] || fail "pair $p: the folder is no run's complete output"
    for t in A B; do
        code_var=code$t
        if [ "${!code_var}" != 0 ] && ! grep -q "nothing was saved" "$work/err$t"; then
            fail "pair $p: run $t failed without saying what it left: $(cat "$work/err$t")"
        fi
    done
done
echo "pairs: $pairs done"

# How long one save of B over A takes here, to spread the interruptions over it.
cp -r "$work/refA" "$work/timing"
start=$(date +%s%N)
"$tarnvel" write "$work/B/upd" -o "$work/timing" -q -j1
span=$((($(date +%s%N) - start) / 1000))

# A background job that a signal reaches before it has started its program runs the
# shell's EXIT trap, which would remove the work folder: the interrupted writes run without.
trap - EXIT
signals=(INT TERM HUP KILL)
numbers=(2 15 1 9)
declare -A outcome
for ((s = 1; s <= saves; s++)); do
    out=$work/kt
    rm -rf "$out"
    cp -r "$work/refA" "$out"
    i=$((RANDOM % 4))
    delay=$(((RANDOM * 32768 + RANDOM) % (span + span / 10 + 1)))
    "$tarnvel" write "$work/B/upd" -o "$out" -q -j1 2>"$work/err" &
    pid=$!
    sleep "$(printf '0.%06d' "$delay")" 2>/dev/null || sleep "$((delay / 1000000))"
    kill -"${signals[$i]}" "$pid" 2>/dev/null
    wait "$pid"
    code=$?
    expected=$((128 + numbers[i]))
    [ "$code" = 0 ] || [ "$code" = "$expected" ] ||
        fail "save $s: SIG${signals[$i]} gave exit code $code, not 0 or $expected: $(cat "$work/err")"
    if [ "${signals[$i]}" = KILL ]; then
        # The next write repairs what the killed one left, then writes.
        "$tarnvel" write "$work/B/upd" -o "$out" -q -j1 2>"$work/err" ||
            fail "save $s: the write after SIGKILL failed: $(cat "$work/err")"
    fi
    problem=$(whole "$out") || fail "save $s (SIG${signals[$i]} after ${delay} us): $problem"
    set_in_place=$(which_set "$out")
    [ "$set_in_place" != mixed ] || fail "save $s (SIG${signals[$i]}): neither the old nor the new set"
    if [ "${signals[$i]}" != KILL ] && grep -q "interrupted by" "$work/err"; then
        if [ "$set_in_place" = A ]; then
            grep -q "nothing was saved; .* is as it was" "$work/err" ||
                fail "save $s: old set kept but the message says: $(cat "$work/err")"
        else
            grep -q "the save was completed first" "$work/err" ||
                fail "save $s: new set in place but the message says: $(cat "$work/err")"
        fi
    fi
    key="${signals[$i]}-$set_in_place"
    outcome[$key]=$((${outcome[$key]:-0} + 1))
done
trap 'rm -rf "$work"' EXIT
echo "saves: $saves done; one save took ${span} us; outcomes:" "$(for k in "${!outcome[@]}"; do printf '%s=%s ' "$k" "${outcome[$k]}"; done)"
[ "$failures" = 0 ] || { echo "$failures failures" >&2; exit 1; }
