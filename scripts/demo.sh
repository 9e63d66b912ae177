#!/usr/bin/env bash
# The service end to end under Wine, as an administrator and a device would
# see it: install with the executable's own `install`, start with `sc start`,
# a whole firmware update of the simulated device with the real pauses, then
# stop and uninstall. Every event record is printed as it is written.
#
# Usage: demo.sh BUILD_DIR   (a Windows build with the test programs built)
set -euo pipefail
build=$(realpath "$1")
source "$(dirname "$0")/../tests/e2e/lib.sh"
export WINEPREFIX="$build/demo-prefix"
name=OrvoZ48WindowsUpdateService
WORK="$build/demo"
rm -rf "$WORK"
mkdir -p "$WORK" "$WINEPREFIX"

say() { printf '\n== %s\n' "$*"; }
kinds=([0]=success [1]=error [2]=warning [4]=information)
# Prints the records of a log that were not printed yet. In these processes the
# service source writes fewer than 20 records, and the engine's IDs start at 21.
declare -A printed=()
show_new() { # $1: log, $2: label
    local log=$1 count=0 type id text
    local seen=${printed[$2]:-0}
    while IFS=$'\t' read -r type id text; do
        count=$((count + 1))
        [ $count -le "$seen" ] && continue
        local source=OrvoZ48WindowsUpdateService
        [ "$id" -ge 21 ] && source=Z48UpgradeProcess
        printf '  %-11s %-27s %4s  %s\n' "${kinds[$type]:-$type}" "$source" "$id" "$text"
    done < <(records "$log")
    printed[$2]=$count
}

say "Booting a Wine session"
boot_session "$WORK/services.log"
remove_leftover_service "$name"
: >"$WORK/services.log"

# On the session's C: drive, where only the user (an administrator) may change
# it: the service refuses a folder others could replace.
service=$(prefix_folder "Orvo Z48")
say "A folder as an administrator deploys it: $(winpath "$service")"
cp "$build/src/$name.exe" "$service/"
cp "$build/tests/sim/dfu_sim.exe" "$service/dfu-util.exe"
printf 'package' >"$service/orvo-vantorz48-1.2.0.dfu"
printf 'mode=runtime\nversion=1.0.0\nserial=SIM0001\ncfg=1\npid=51a0\n' >"$service/dfu-sim-state.txt"
ls -1 "$service" | grep -v dfu-sim | sed 's/^/  /'
echo "  (the simulated device reports firmware 1.0.0; the package is 1.2.0)"

# Runs the service executable with one argument and prints its records and exit code.
run_service_exe() {
    local status=0
    WINEDEBUG=$RECORD_CHANNELS wine "$service/$name.exe" "$1" </dev/null >/dev/null 2>"$WORK/$1.log" ||
        status=$?
    show_new "$WORK/$1.log" "$1"
    echo "  exit code $status"
    return $status
}

say "$name.exe install"
run_service_exe install || fail "install failed"

say "sc start $name"
wine sc.exe start "$name" </dev/null >/dev/null 2>&1 || fail "sc start"
wait_until 30 has_record "$WORK/services.log" "initialize service success." || fail "the service did not start"
show_new "$WORK/services.log" service

say "A whole update: run-time arrival, detach, DFU arrival, download, run-time arrival"
echo "  (Wine delivers device events only to windows, so the service's own arrival"
echo "   handling and worker run in a test host that receives them; real pauses)"
cp "$build/tests/e2e/arrival_host.exe" "$service/"
cd "$service"
WINEDEBUG=$RECORD_CHANNELS wine arrival_host.exe ready stop </dev/null >/dev/null 2>"$WORK/host.log" &
host_pid=$!
trap 'touch "$service/stop"; wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
wait_until 60 test -e "$service/ready" || fail "the host did not start"
start=$SECONDS
echo "  device arrives: \\\\?\\USB#VID_7C3B&PID_51A0#SIM0001#{6f2c1b84-...}"
wine_run "$build/tests/sim/inject_arrival.exe" \
    "\\\\?\\USB#VID_7C3B&PID_51A0#SIM0001#{6f2c1b84-3d7a-4e59-9a0c-58e2d4b7c613}" || fail "injection"
last_change=$SECONDS
last_count=0
until has_record "$WORK/host.log" "return for latest build!"; do
    show_new "$WORK/host.log" host
    if [ "${printed[host]}" -ne $last_count ]; then
        last_count=${printed[host]}
        last_change=$SECONDS
    elif [ $(((SECONDS - last_change) % 20)) -eq 19 ]; then
        echo "  ... $((SECONDS - start)) s into the update, $((SECONDS - last_change + 1)) s since the last record"
        sleep 1
    fi
    [ $((SECONDS - start)) -lt 400 ] || fail "the update did not finish"
    sleep 0.5
done
show_new "$WORK/host.log" host
elapsed=$((SECONDS - start))
touch "$service/stop"
host_gone() { ! kill -0 "$host_pid" 2>/dev/null; }
wait_until 20 host_gone || kill "$host_pid" 2>/dev/null || true
echo "  the device now runs: $(grep '^version=' "$service/dfu-sim-state.txt")"
echo "  the update took $elapsed s (fixed pauses: 5 s + 3 s + 200 s, and 100 ms a chunk read)"

say "sc stop $name"
wine sc.exe stop "$name" </dev/null >/dev/null 2>&1 || fail "sc stop"
wait_until 30 has_record "$WORK/services.log" "service install failed." || fail "the service did not stop"
show_new "$WORK/services.log" service
echo "  (after the stop the process tries its auto-install, which fails because the entry exists)"

say "$name.exe uninstall"
run_service_exe uninstall || fail "uninstall failed"

say "What happened"
echo "  The service installed itself, started, updated the device from 1.0.0 to 1.2.0"
echo "  in $elapsed s, stopped on request and removed its entry. Logs: $WORK"
