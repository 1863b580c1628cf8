#!/usr/bin/env bash
# Usage: ceph_fixture.sh start|stop FOLDER
#
# start: runs a throwaway single-node Ceph cluster with its RADOS Gateway on 127.0.0.1, all of
#   its state in FOLDER (nothing in /etc/ceph): one monitor (messenger v2 only), one OSD that
#   keeps its objects in memory, and radosgw on a free port. It makes one S3 user and writes
#   the gateway's URL ("http://127.0.0.1:PORT") into FOLDER/url, the user's access key into
#   FOLDER/access-key and its secret into FOLDER/secret-key, and makes the bucket whose name
#   it writes into FOLDER/bucket.
# stop: stops the daemons that start started in FOLDER, killing them after ten seconds.
#
# Starting takes seconds, so CTest starts the cluster once for the whole run, in both builds.
set -euo pipefail
action=$1
folder=$(realpath -m "$2")
conf=$folder/ceph.conf

# shellcheck source=server_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/server_helpers.sh"

start() {
    stop
    rm -rf "$folder"
    mkdir -p "$folder"/{run,log,mon,osd,rgw}
    local fsid mon_port rgw_port
    fsid=$(uuidgen)
    mon_port=$(free_port)
    rgw_port=$(free_port)
    cat >"$conf" <<CONF
[global]
fsid = $fsid
mon host = v2:127.0.0.1:$mon_port
mon initial members = a
public addr = 127.0.0.1
ms bind msgr1 = false
ms bind msgr2 = true
auth allow insecure global id reclaim = false
run dir = $folder/run
admin socket = $folder/run/\$name.asok
pid file = $folder/run/\$name.pid
log file = $folder/log/\$name.log
keyring = $folder/keyring
osd objectstore = memstore
memstore device bytes = 4294967296
osd data = $folder/osd/\$name
osd pool default size = 1
osd pool default min size = 1
osd pool default pg num = 8
osd pool default pgp num = 8
mon max pg per osd = 1000
mon data = $folder/mon/\$name
paxos propose interval = 0.01
mon allow pool delete = true
osd crush chooseleaf type = 0
[client.rgw]
rgw frontends = beast endpoint=127.0.0.1:$rgw_port
rgw data = $folder/rgw
CONF
    # One keyring for every daemon and the tools: the monitor takes all of its keys in at mkfs.
    local keyring=$folder/keyring
    ceph-authtool "$keyring" --create-keyring --gen-key -n mon. --cap mon 'allow *' >/dev/null
    ceph-authtool "$keyring" --gen-key -n client.admin --cap mon 'allow *' --cap osd 'allow *' \
        --cap mgr 'allow *' >/dev/null
    ceph-authtool "$keyring" --gen-key -n osd.0 --cap mon 'allow profile osd' \
        --cap osd 'allow *' >/dev/null
    ceph-authtool "$keyring" --gen-key -n client.rgw --cap mon 'allow rw' --cap osd 'allow rwx' \
        >/dev/null
    monmaptool --create --fsid "$fsid" --addv a "[v2:127.0.0.1:$mon_port]" "$folder/monmap" \
        >>"$folder/start.log" 2>&1
    ceph-mon -c "$conf" -i a --mkfs --monmap "$folder/monmap" --keyring "$keyring" >>"$folder/start.log" 2>&1
    ceph-mon -c "$conf" -i a >>"$folder/start.log" 2>&1
    local uuid id
    uuid=$(uuidgen)
    id=$(ceph -c "$conf" --connect-timeout 20 osd new "$uuid" 0 2>>"$folder/start.log")
    mkdir -p "$folder/osd/osd.$id"
    ceph-osd -c "$conf" -i "$id" --mkfs --osd-uuid "$uuid" >>"$folder/start.log" 2>&1
    ceph-osd -c "$conf" -i "$id" >>"$folder/start.log" 2>&1
    radosgw -c "$conf" -n client.rgw >>"$folder/start.log" 2>&1
    if ! await listening "$rgw_port"; then
        # The gateway makes its pools first: give it longer.
        await listening "$rgw_port" || await listening "$rgw_port" || {
            echo "radosgw did not start; see $folder/log and $folder/start.log" >&2
            exit 1
        }
    fi
    local access secret
    access=TARNVEL$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n' | tr a-f A-F)
    secret=$(od -An -N20 -tx1 /dev/urandom | tr -d ' \n')
    radosgw-admin -c "$conf" user create --uid tarnvel --display-name tarnvel \
        --access-key "$access" --secret-key "$secret" >>"$folder/start.log" 2>&1
    # One bucket for the tests, made by a signed request as any S3 client makes it.
    local status
    status=$(curl -s -o "$folder/bucket.log" -w '%{http_code}' -X PUT \
        --aws-sigv4 aws:amz:us-east-1:s3 --user "$access:$secret" \
        -H 'x-amz-content-sha256: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855' \
        "http://127.0.0.1:$rgw_port/tarnvel")
    if [[ "$status" != 200 ]]; then
        echo "the bucket could not be made: HTTP $status; see $folder/bucket.log" >&2
        exit 1
    fi
    echo tarnvel >"$folder/bucket"
    echo "$access" >"$folder/access-key"
    echo "$secret" >"$folder/secret-key"
    echo "http://127.0.0.1:$rgw_port" >"$folder/url"
}

stop() {
    [[ -d "$folder/run" ]] || return 0
    # The daemons are told to stop all at once, so that their shutdowns overlap.
    local pidfile
    for pidfile in "$folder"/run/*.pid; do
        [[ -s "$pidfile" ]] && kill "$(cat "$pidfile")" 2>/dev/null || true
    done
    for pidfile in "$folder"/run/*.pid; do
        [[ -e "$pidfile" ]] && stop_pid_file "$pidfile" "$(basename "$pidfile" .pid)"
    done
    return 0
}

case "$action" in
    start) start ;;
    stop) stop ;;
    *) echo "usage: $0 start|stop FOLDER" >&2; exit 2 ;;
esac
