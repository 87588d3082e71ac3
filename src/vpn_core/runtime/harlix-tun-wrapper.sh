#!/bin/sh
# Runs sing-box as root for the app when no tunnel service does:
#   harlix-tun-wrapper ENGINE CONFIG CONTROL APP_PID SHA256 RUN
# Every per-run value arrives as an argument; nothing in this file changes between runs. The app
# writes CONFIG and CONTROL in its own folder; this script copies CONFIG into a root-owned folder
# of its own (/run/harlix-tun/APP_PID-RUN), runs the engine on the copy once its digest matches,
# and stops the engine when CONTROL says "stop", is gone, or the app has exited.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
umask 077

base=/run/harlix-tun

usage() {
    echo "usage: harlix-tun-wrapper ENGINE CONFIG CONTROL APP_PID SHA256 RUN" >&2
    exit 2
}

[ $# -eq 6 ] || usage
engine=$1
config=$2
control=$3
app=$4
digest=$5
run=$6
case $app in '' | *[!0-9]*) usage ;; esac
case $run in '' | *[!A-Za-z0-9]*) usage ;; esac
case $digest in *[!0-9a-f]*) usage ;; esac
[ ${#digest} -eq 64 ] || usage
case $engine in /*) ;; *) usage ;; esac

# "R", "S", ... for a live process; nothing for a missing one or a zombie.
state_of() {
    sed -n 's/^.*) \(.\).*$/\1/p' "/proc/$1/stat" 2>/dev/null
}
alive() {
    s=$(state_of "$1")
    [ -n "$s" ] && [ "$s" != Z ]
}
# The start time of a process, so that a reused pid does not pass for the app.
started_at() {
    sed -n 's/^.*) //p' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20
}
# Waits up to $2 quarter seconds for process $1 to end; false when it still runs.
wait_gone() {
    n=0
    while alive "$1"; do
        [ "$n" -ge "$2" ] && return 1
        n=$((n + 1))
        sleep 0.25
    done
    return 0
}
app_alive() {
    alive "$app" && [ "$(started_at "$app")" = "$app_start" ]
}

app_start=$(started_at "$app")
[ -n "$app_start" ] || exit 0  # the app is already gone
uid=$(stat -c %u "/proc/$app") || exit 0

# The base folder is root's alone; nobody else may have made it first.
mkdir -m 0711 "$base" 2>/dev/null
if [ -L "$base" ] || [ ! -d "$base" ] || [ "$(stat -c %u "$base")" != 0 ]; then
    echo "harlix-tun-wrapper: $base is not root's own folder" >&2
    exit 2
fi
chmod 0711 "$base"

# Folders of apps that have gone and whose wrapper finished a while ago.
for old in "$base"/*-*; do
    [ -d "$old" ] || continue
    owner=${old##*/}
    owner=${owner%%-*}
    case $owner in '' | *[!0-9]*) continue ;; esac
    alive "$owner" && continue
    [ "$(cat "$old/state" 2>/dev/null)" = running ] && continue
    [ -n "$(find "$old/state" -mmin +10 2>/dev/null)" ] || continue
    rm -rf -- "$old"
done

folder=$base/$app-$run
if ! mkdir -m 0711 "$folder"; then
    echo "harlix-tun-wrapper: $folder exists already" >&2
    exit 2
fi
copy=$folder/config.json
log=$folder/sing-box.log
out=$log.out
state=$folder/state
# The app reads these; they stay root's folder's entries, so the user cannot swap them.
for f in "$log" "$out" "$state"; do
    : >"$f"
    chown "$uid" "$f"
done
set_state() {
    printf '%s' "$1" >"$state" 2>/dev/null
}
fail() {
    echo "harlix-tun-wrapper: $1" >>"$log"
    echo "harlix-tun-wrapper: $1" >&2
    rm -f -- "$copy"
    set_state stopped
    exit 2
}
set_state stopped

# Only the app's own regular file is read, and only the bytes the app checked are run.
if [ -L "$config" ] || [ ! -f "$config" ] || [ "$(stat -c %u "$config")" != "$uid" ]; then
    fail "invalid config: $config is not the app's own file"
fi
cat -- "$config" >"$copy" || fail "invalid config: cannot copy $config"
sum=$(sha256sum <"$copy")
[ "${sum%% *}" = "$digest" ] || fail "invalid config: the copy does not match its SHA-256 digest"

# An engine from this path that outlived its wrapper still holds the tun and its routes.
engine_real=$(readlink -f -- "$engine") || fail "cannot resolve $engine"
ended=
for p in /proc/[0-9]*; do
    pid=${p#/proc/}
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$engine_real" ] || continue
    kill -TERM "$pid" 2>/dev/null || continue
    wait_gone "$pid" 20 || kill -KILL "$pid" 2>/dev/null
    ended=1
done
[ -n "$ended" ] && sleep 0.4

stop_requested=
trap 'stop_requested=1' TERM INT HUP

# In a session and process group of its own, so that the stop reaches whatever it started.
cd "$folder" || fail "cannot enter $folder"
setsid "$engine" run -c "$copy" -D "$folder" >"$out" 2>"$log" </dev/null &
child=$!
set_state running

while [ -z "$stop_requested" ] && alive "$child"; do
    [ -f "$control" ] || break
    [ "$(head -c 16 "$control" 2>/dev/null)" = stop ] && break
    app_alive || break
    sleep 0.25
done

# A polite stop first: a killed engine cannot take its routes down again.
if alive "$child"; then
    if kill -TERM -- "-$child" 2>/dev/null || kill -TERM "$child" 2>/dev/null; then
        wait_gone "$child" 40
    fi
    if alive "$child"; then
        kill -KILL -- "-$child" 2>/dev/null || kill -KILL "$child" 2>/dev/null
        wait_gone "$child" 12
    fi
fi
wait "$child" 2>/dev/null
rm -f -- "$copy"
set_state stopped
exit 0
