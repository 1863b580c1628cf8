#!/usr/bin/env bash
# Every command's output, sent where it cannot be written, ends the run with the code for
# trouble and one line on stderr that says so: stdout on /dev/full and on a full tmpfs,
# stderr on /dev/full.
#
# Usage: output_failures.sh NGINX_FIXTURE TARNVEL [WINE_RUN PREFIX]
#   With WINE_RUN (cmake/wine-run.sh) and PREFIX, TARNVEL is the Windows program, run under
#   Wine with its streams handed over directly.
set -u
fixture=$1
tarnvel=$2
wine_run=${3:-}
prefix=${4:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnvel-output.XXXXXX") || exit 1
served=$work/served
trap '"$fixture" stop "$served" >/dev/null 2>&1; rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if [ -n "$wine_run" ]; then
    # The first run makes the prefix; later ones go to wine itself, so that the program's
    # own streams are the ones redirected here.
    "$wine_run" "$prefix" cmd /c exit >/dev/null 2>&1
    export WINEPREFIX=$prefix WINEDEBUG=-all
    runner=(wine "$tarnvel")
    native() { winepath -w "$1"; }
else
    runner=("$tarnvel")
    native() { echo "$1"; }
fi

# A tree of 2,000 files (a list of about 200 KiB), its release served by nginx for verify,
# and an older release that differs from it for check and diff.
"$fixture" start "$served" >/dev/null || exit 1
url=$(cat "$served/url")
tree=$served/www/upd
mkdir -p "$tree/app/games/chess"
for i in $(seq 1000); do
    echo "$i" >"$tree/file-$i.txt"
    echo "$i" >"$tree/app/games/chess/piece-$i.lua"
done
tree_w=$(native "$tree")
"${runner[@]}" write "$tree_w" -o "$(native "$served/www")" -u "$url" -q >/dev/null ||
    fail "the first write"
cp -r "$served/www" "$work/older"
rm -r "$work/older/upd"
echo changed >"$tree/file-1.txt"

# The code of a wrong command line is the code for trouble.
"${runner[@]}" --no-such-option >/dev/null 2>&1
trouble=$?
[ "$trouble" -ne 0 ] || fail "a wrong command line exits with 0"

commands=(
    "list|$tree_w"
    "list|$tree_w|--format|csv"
    "list|$tree_w|--format|json"
    "write|$tree_w|-o|$(native "$work/written")"
    "check|$tree_w|-o|$(native "$work/older")"
    "diff|$(native "$work/older")|$(native "$served/www")"
    "verify|$url|-o|$(native "$work/older")"
    "write|--help"
    "--version"
)

# expect_trouble WHAT CODE ERRORS: the run exited with the code for trouble and said once
# on stderr that the output could not be written.
expect_trouble() {
    # Windows ends lines with CR LF.
    local errors=${3//$'\r'/}
    [ "$2" -eq "$trouble" ] || fail "$1: exit code $2, not $trouble"
    [ "$(grep -c '^tarnvel: cannot write to standard output: No space left on device$' \
        <<<"$errors")" -eq 1 ] || fail "$1: not one line on stderr that says so: $errors"
}

# A full tmpfs needs a mount namespace of this run's own.
full_tmpfs=
if unshare --mount --map-root-user true 2>/dev/null; then
    full_tmpfs=$work/full
    mkdir -p "$full_tmpfs"
else
    echo "note: no mount namespace here; the full tmpfs is not tried" >&2
fi

for entry in "${commands[@]}"; do
    IFS='|' read -ra arguments <<<"$entry"
    what="${arguments[*]}"
    errors=$("${runner[@]}" "${arguments[@]}" 2>&1 >/dev/full)
    expect_trouble "$what >/dev/full" $? "$errors"
    if [ -n "$full_tmpfs" ]; then
        errors=$(unshare --mount --map-root-user bash -c '
            full=$1
            shift
            mount -t tmpfs -o size=64k tarnvel-full "$full" || exit 99
            cat /dev/zero >"$full/filler" 2>/dev/null
            "$@" 2>&1 >"$full/out"' _ "$full_tmpfs" "${runner[@]}" "${arguments[@]}")
        expect_trouble "$what >full tmpfs" $? "$errors"
    fi
    rm -rf "$work/written"
done

# stderr: the exclusion's summary line cannot be written.
"${runner[@]}" list "$tree_w" --exclude '*.lua' 2>/dev/full >/dev/null
code=$?
[ "$code" -eq "$trouble" ] || fail "list with stderr on /dev/full: exit code $code, not $trouble"
# And all is well when both can be written.
"${runner[@]}" list "$tree_w" --exclude '*.lua' >/dev/null 2>&1 || fail "list: exit code $?"

[ "$failures" -eq 0 ] && echo "all output failures reported"
exit $((failures > 0))
