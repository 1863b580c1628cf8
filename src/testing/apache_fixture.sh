#!/usr/bin/env bash
# Usage: apache_fixture.sh start|stop FOLDER
#
# start: runs Apache 2 with mod_dav_fs on 127.0.0.1 on a free port, its own configuration,
#   logs and lock database in FOLDER (never the system's service), serving FOLDER/www for
#   WebDAV, and writes its URL ("http://127.0.0.1:PORT") into FOLDER/url. Apache serves as
#   www-data, so FOLDER/www and the lock folder are that user's. Every request is logged,
#   one line each ("METHOD PATH STATUS"), into FOLDER/access.log.
# stop: stops the Apache that start started in FOLDER, killing it after ten seconds.
#
# The tests start it themselves on Linux; under Wine, CTest starts it as a fixture.
set -euo pipefail
action=$1
folder=$(realpath -m "$2")
apache=$(command -v apache2 || echo /usr/sbin/apache2)
modules=/usr/lib/apache2/modules
user=www-data

# shellcheck source=server_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/server_helpers.sh"

start() {
    stop
    rm -f "$folder/url"
    mkdir -p "$folder/www" "$folder/davlock" "$folder/run"
    # Apache's user must reach the folder and own what it writes.
    chmod 755 "$folder"
    chown "$user:$user" "$folder/www" "$folder/davlock"
    for _ in $(seq 10); do
        local port
        port=$(free_port)
        cat >"$folder/apache.conf" <<CONF
ServerName 127.0.0.1
ServerRoot $folder
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule dav_module $modules/mod_dav.so
LoadModule dav_fs_module $modules/mod_dav_fs.so
Listen 127.0.0.1:$port
User $user
Group $user
PidFile $folder/run/apache.pid
DefaultRuntimeDir $folder/run
Mutex file:$folder/run default
ErrorLog $folder/error.log
LogFormat "%m %U %>s" requests
CustomLog $folder/access.log requests
DocumentRoot $folder/www
DavLockDB $folder/davlock/lockdb
LimitRequestBody 0
<Directory />
  Require all denied
</Directory>
<Directory $folder/www>
  Dav On
  Require all granted
</Directory>
CONF
        if "$apache" -f "$folder/apache.conf" -d "$folder" -k start 2>>"$folder/start.log"; then
            for _ in $(seq 200); do
                if [[ -s "$folder/run/apache.pid" ]] && listening "$port"; then
                    echo "http://127.0.0.1:$port" >"$folder/url"
                    return 0
                fi
                sleep 0.05
            done
            stop
        fi
    done
    echo "apache did not start; see $folder/error.log and $folder/start.log" >&2
    exit 1
}

stop() {
    stop_pid_file "$folder/run/apache.pid" apache
}

case "$action" in
    start) start ;;
    stop) stop ;;
    *) echo "usage: $0 start|stop FOLDER" >&2; exit 2 ;;
esac
