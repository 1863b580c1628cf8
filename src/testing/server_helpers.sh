# Shell functions shared by the test servers' fixture scripts (sourced, not run).

# Whether something accepts connections on 127.0.0.1:$1.
listening() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A port that nothing listens on now.
free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 40000))
        listening "$port" || { echo "$port"; return; }
    done
}

# Waits up to ten seconds for the command "$@" to succeed.
await() {
    for _ in $(seq 200); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

# Stops the process whose pid the file $1 holds, if any, killing it after ten seconds, and
# removes the file; $2 names the process in the message.
stop_pid_file() {
    [[ -s "$1" ]] || return 0
    local pid
    pid=$(cat "$1")
    kill "$pid" 2>/dev/null || true
    if ! await eval "! kill -0 $pid 2>/dev/null"; then
        echo "$2 did not stop within ten seconds; it is killed" >&2
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$1"
}
