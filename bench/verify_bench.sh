#!/usr/bin/env bash
# Times `tarnvel verify` beside curl over the same URLs, on nginx over loopback, with the
# files in the page cache, and prints each ratio (curl's time over tarnvel's: above 1 means
# tarnvel is faster).
#
#   small   100,000 files of 0-4 KiB: `tarnvel verify -j 16` beside
#           `xargs -P16 -n 500 curl -s -o /dev/null` (target: at least 2)
#   large   8 files of 256 MiB: `tarnvel verify -j 8` beside `xargs -P8 -n 1 curl -s
#           -o /dev/null` (target: at least 0.8)
#
# tarnvel reads every body and checks its length and MD5; curl only discards it.
#
# Usage: bench/verify_bench.sh [TARNVEL] [WORK_FOLDER]
#   TARNVEL      the program to time (default: build/linux/bin/tarnvel)
#   WORK_FOLDER  where the trees go, about 2.5 GiB, in a new folder made for the run and
#                removed at the end; nothing else in it is touched (default: /tmp)
# RUNS=n sets the timed runs per command (default 3). TREES="small large" (the default)
# chooses the trees.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
tarnvel="$(realpath "${1:-$here/build/linux/bin/tarnvel}")"
runs="${RUNS:-3}"
trees=" ${TREES:-small large} "
[[ -x "$tarnvel" ]] || { echo "no program at $tarnvel (make build-linux first)" >&2; exit 1; }
for tool in nginx curl hyperfine python3 xargs; do
    command -v "$tool" >/dev/null || [[ -x /usr/sbin/$tool ]] ||
        { echo "verify_bench needs $tool" >&2; exit 1; }
done
nginx_program="$(command -v nginx || echo /usr/sbin/nginx)"

mkdir -p "${2:-/tmp}"
work="$(mktemp -d "${2:-/tmp}/tarnvel-verify-bench.XXXXXX")"
nginx_pid=""
stop_nginx() {
    if [[ -n "$nginx_pid" ]]; then
        kill "$nginx_pid" 2>/dev/null || true
        for _ in $(seq 100); do kill -0 "$nginx_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$nginx_pid" 2>/dev/null || true
        nginx_pid=""
    fi
}
trap 'stop_nginx; rm -rf "$work"' EXIT

# A free port on 127.0.0.1, and nginx serving $work/www there: its master in the
# foreground, as the user who runs the script, with a worker per core as a real server has,
# so that the server is not what is measured; its logs and temporary files in $work/nginx.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base="http://127.0.0.1:$port"
mkdir -p "$work/www" "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
user $(id -un) $(id -gn);
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  default_type application/octet-stream;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF

echo "generating the trees in $work/www ..."
python3 "$here/bench/make_trees.py" "$work/gen" "$trees"
for tree in $trees; do
    mkdir -p "$work/www/$tree"
    mv "$work/gen/$tree" "$work/www/$tree/upd"
done

"$nginx_program" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
nginx_pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "$base/" && break; sleep 0.1; done

declare -a summary=()
# Times tarnvel and curl on tree $1 with $2 transfers at once and curl's $3 URLs a process.
compare() {
    local tree=$1 jobs=$2 per=$3
    "$tarnvel" write "$work/www/$tree/upd" -o "$work/www/$tree" -u "$base/$tree" -q --no-progress
    (cd "$work/www/$tree/upd" && find . -type f | sort | sed "s|^\./|$base/$tree/upd/|") \
        >"$work/$tree.urls"
    # Both read the files once first, so that they come from the page cache.
    "$tarnvel" verify "$base/$tree" -j "$jobs" -q --no-progress
    echo "== $tree: $(wc -l <"$work/$tree.urls") URLs"
    hyperfine --runs "$runs" --export-json "$work/$tree.json" \
        -n tarnvel "$tarnvel verify $base/$tree -j $jobs -q --no-progress" \
        -n curl "xargs -P$jobs -n $per curl -s -o /dev/null <$work/$tree.urls"
    summary+=("$tree: curl/tarnvel = $(python3 -c '
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
ours, theirs = r["tarnvel"], r["curl"]
print("%.2f (tarnvel %.2f s, curl %.2f s)" % (theirs / ours, ours, theirs))
' "$work/$tree.json")")
}

[[ "$trees" == *" small "* ]] && compare small 16 500
[[ "$trees" == *" large "* ]] && compare large 8 1
echo
printf '%s\n' "${summary[@]}"
