#!/usr/bin/env bash
# Usage: nginx_fixture.sh start|stop FOLDER
#
# start: runs nginx on 127.0.0.1 on a free port, serving FOLDER/www, with its configuration,
#   logs and temporary files in FOLDER, and writes its URL ("http://127.0.0.1:PORT") into
#   FOLDER/url and the URL of a port that nothing listens on into FOLDER/closed-url. It also
#   serves FOLDER/www over https with a certificate for 127.0.0.1 that it signs itself (so
#   that no client trusts it), and writes that URL ("https://127.0.0.1:PORT") into
#   FOLDER/https-url. Below
#   any first folder X it redirects: /X/old/REST permanently to /X/REST, and /X/loop/REST
#   to itself, without end. It takes WebDAV's PUT, DELETE, MKCOL, COPY and MOVE everywhere,
#   making the folders above a PUT's file; below /private/ only with the login that it
#   writes into FOLDER/dav-login as "USER PASSWORD".
# stop: stops the nginx that start started in FOLDER, killing it after ten seconds.
#
# The verify tests start it themselves on Linux; under Wine, CTest starts it as a fixture.
set -euo pipefail
action=$1
folder=$(realpath -m "$2")
nginx=$(command -v nginx || echo /usr/sbin/nginx)

# shellcheck source=server_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/server_helpers.sh"

start() {
    # A server left by a run that was cut short goes first.
    stop
    rm -f "$folder/url" "$folder/closed-url" "$folder/https-url" "$folder/dav-login"
    mkdir -p "$folder/www"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
        -addext subjectAltName=IP:127.0.0.1 -keyout "$folder/tls.key" -out "$folder/tls.crt" \
        2>>"$folder/start.log"
    local dav_password
    dav_password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
    echo "tarnvel:$(openssl passwd -apr1 "$dav_password")" >"$folder/htpasswd"
    echo "tarnvel $dav_password" >"$folder/dav-login"
    for _ in $(seq 10); do
        local port tls_port
        port=$(free_port)
        tls_port=$(free_port)
        cat >"$folder/nginx.conf" <<CONF
daemon on;
master_process off;
worker_processes 1;
pid $folder/nginx.pid;
error_log $folder/error.log warn;
events { worker_connections 256; }
http {
  access_log off;
  default_type application/octet-stream;
  keepalive_requests 1000000;
  client_body_temp_path $folder/body;
  proxy_temp_path $folder/proxy;
  fastcgi_temp_path $folder/fastcgi;
  uwsgi_temp_path $folder/uwsgi;
  scgi_temp_path $folder/scgi;
  server {
    listen 127.0.0.1:$port;
    listen 127.0.0.1:$tls_port ssl;
    ssl_certificate $folder/tls.crt;
    ssl_certificate_key $folder/tls.key;
    root $folder/www;
    dav_methods PUT DELETE MKCOL COPY MOVE;
    create_full_put_path on;
    client_max_body_size 0;
    location /private/ {
      auth_basic "tarnvel";
      auth_basic_user_file $folder/htpasswd;
    }
    location ~ ^/([^/]+)/old/(.*)\$ { return 301 /\$1/\$2; }
    location ~ ^/([^/]+)/loop/(.*)\$ { return 302 /\$1/loop/\$2; }
  }
}
CONF
        # nginx opens its port before it goes into the background: a port taken meanwhile
        # makes it fail here, and the next one is tried.
        if "$nginx" -p "$folder" -c "$folder/nginx.conf" -e "$folder/error.log" 2>>"$folder/start.log"; then
            for _ in $(seq 200); do
                if [[ -s "$folder/nginx.pid" ]] && listening "$port" && listening "$tls_port"; then
                    echo "http://127.0.0.1:$port" >"$folder/url"
                    echo "https://127.0.0.1:$tls_port" >"$folder/https-url"
                    echo "http://127.0.0.1:$(free_port)" >"$folder/closed-url"
                    return 0
                fi
                sleep 0.05
            done
            stop
        fi
    done
    echo "nginx did not start; see $folder/error.log and $folder/start.log" >&2
    exit 1
}

stop() {
    stop_pid_file "$folder/nginx.pid" nginx
}

case "$action" in
    start) start ;;
    stop) stop ;;
    *) echo "usage: $0 start|stop FOLDER" >&2; exit 2 ;;
esac
