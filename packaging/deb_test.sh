#!/usr/bin/env bash
# Usage: deb_test.sh DEB TREE BUILT_PROGRAM
# Unpacks the Debian package into a temporary root, as dpkg would install it, and checks what
# a user gets: a stripped program that runs from there and writes the same manifests of TREE
# as the program of the build tree, a man page that man renders without a warning and that
# describes every command and option, a bash completion that offers each command's options
# as its help lists them, the README, the copyright file and the changelog; and that lintian
# finds no error in the package.
set -euo pipefail
deb=$1
tree=$2
built=$3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -f "$deb" ] || fail "no package $deb: run make package first"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/install"
program=$root/install/usr/bin/tarnvel

# The program: the package's version, no debug information, the build's manifests.
version=$(dpkg-deb -f "$deb" Version)
[ "$("$program" --version)" = "tarnvel $version" ] || fail "--version says $("$program" --version), the package $version"
# verify loads libcurl when it runs: the package must name it, the program must not.
dpkg-deb -f "$deb" Depends | grep -qE '(^|, )libcurl4( |,|$)' || fail "the package does not depend on libcurl4"
if readelf -d "$program" | grep -q 'NEEDED.*libcurl'; then
  fail "the packaged program links libcurl at start-up"
fi
# Its heap is jemalloc's, which must find the program's request for huge pages.
dpkg-deb -f "$deb" Depends | grep -qE '(^|, )libjemalloc2( |,|$)' || fail "the package does not depend on libjemalloc2"
MALLOC_CONF=stats_print:true "$program" --version 2>&1 | grep -q 'opt.thp: "always"' ||
  fail "the packaged program's heap does not ask for huge pages"
if readelf -S "$program" | grep -q '\.debug_'; then
  fail "the packaged program holds debug information"
fi
"$program" write "$tree" -o "$root/packaged" -q
"$built" write "$tree" -o "$root/built" -q
[ -s "$root/packaged/LuaGameVersion.ini" ] || fail "write wrote no LuaGameVersion.ini"
diff -r "$root/built" "$root/packaged" || fail "the packaged program writes other manifests"

# The man page renders without a warning and has its sections.
page=$root/install/usr/share/man/man1/tarnvel.1.gz
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$root/page.txt")
[ -z "$warnings" ] || fail "man warns: $warnings"
for section in NAME SYNOPSIS COMMANDS OPTIONS "EXIT STATUS" ENVIRONMENT "SETTINGS FILE" EXAMPLES; do
  grep -qx "$section" "$root/page.txt" || fail "the man page has no section $section"
done

for doc in README.md copyright changelog.gz; do
  [ -s "$root/install/usr/share/doc/tarnvel/$doc" ] || fail "no /usr/share/doc/tarnvel/$doc"
done

# The completion offers, after each command and a dash, exactly the options of its help.
completion=$root/install/usr/share/bash-completion/completions/tarnvel
[ -f "$completion" ] || fail "no bash completion"
for command in write list check diff verify; do
  # The options are the entries of the help's "Options:" block: lines that start with two
  # blanks and a dash (a description's lines are indented further).
  help_options=$("$program" "$command" --help | sed -n '/^Options:$/,/^$/p' |
    grep -oE '^  (-[a-zA-Z], ?)?--[a-z-]+' | tr ',' '\n' | tr -d ' ' | sort)
  offered=$(bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_WORDS=(tarnvel "$2" -)
    COMP_CWORD=2
    COMP_LINE="tarnvel $2 -"
    COMP_POINT=${#COMP_LINE}
    _tarnvel tarnvel - "$2"
    printf "%s\n" "${COMPREPLY[@]}"' completion "$completion" "$command" | sort)
  [ "$offered" = "$help_options" ] ||
    fail "the completion of $command offers other options than its help:
$(diff <(echo "$help_options") <(echo "$offered"))"
  # The man page describes the command and each of its options.
  grep -q "^       $command " "$root/page.txt" || fail "the man page does not describe $command"
  for option in $help_options; do
    grep -qF -- "$option" "$root/page.txt" || fail "the man page does not describe $command's $option"
  done
done

# lintian: errors fail the test; warnings are printed.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
echo "ok"
