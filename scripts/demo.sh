#!/usr/bin/env bash
# The service end to end under Wine, as an administrator and a device would
# see it: the service installed with its own `install` into a folder on the
# session's C: drive, started with `sc start`, and a whole firmware update of
# a simulated device that was plugged in before it started (listing, detach,
# then the download with its real 200 s pause), then stopped and uninstalled.
# Every event record is printed as it is written; each wait says what it
# waits for and how long that takes in all; a record a newcomer misreads is
# explained where it first appears (the pauses the detach's record names, the
# download's devStatus, the event IDs, routine steps written as warnings, the
# records of a stop). Before the service is removed it shows what the
# registry holds (the device's record and the last run's answer), and the end
# says how to remove everything the demo made.
#
# Usage: demo.sh BUILD_DIR   (a Windows build with the test programs built)
set -euo pipefail
build=$(realpath "$1")
# shellcheck source=../cmake/system_names.sh.in
source "$build/names.sh"
# shellcheck source=wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"
begin_work demo "$build" "$build/demo-prefix"
query_exe="$build/tests/e2e/service_query.exe"
present_exe="$build/tests/sim/present_device.exe"
log="$WORK/services.log"

say() { printf '\n== %s\n' "$*"; }
kinds=([0]=success [1]=error [2]=warning [4]=information)
# One line under a record that a newcomer would misread, the first time such a
# record is printed.
declare -A explained=()
explain() { # $1: type, $2: text
    local key="" line=""
    case $1:$2 in
    2:*)
        key=warning
        line="written as a warning by design: the service marks routine steps (an install or a removal about to act, a device's arrival) as warnings; alert on errors" ;;
    *:"doCmd updev.mode 2 cmdline is "*", sleep 3000")
        key=listing
        line="\"sleep 3000\" is the figure this record has always carried for the listing: the listing makes no pause, its output is read as the tool prints it" ;;
    *:"doCmd updev.mode 0 cmdline is "*", sleep 50000")
        key=detach
        line="\"sleep 50000\" is the figure this record has always carried for the detach: the real pauses are 5 s (then the tool's output is read) and 3 s after it" ;;
    *:"doUpgrade finished, devStatus is 4")
        key=devstatus
        line="devStatus 4 means done: the tool reported the download complete (5 is failed, 7 no result)" ;;
    esac
    [ -n "$key" ] && [ -z "${explained[$key]:-}" ] || return 0
    explained[$key]=1
    fold -s -w 84 <<<"$line" | sed '1s/^/        ^ /; 2,$s/^/          /'
}
# Prints the records of a log that were not printed yet. Each process of the
# service numbers the service source's records from 1 and the engine's from 21.
declare -A printed=()
show_new() { # $1: log, $2: label
    local log=$1 count=0 type id text
    local seen=${printed[$2]:-0}
    while IFS=$'\t' read -r type id text; do
        count=$((count + 1))
        [ $count -le "$seen" ] && continue
        if [ -z "${explained[ids]:-}" ]; then
            explained[ids]=1
            echo "  (each record: its type, its source, its event ID and its text. The event ID counts the"
            echo "  records of its own source in each process, from 1 for $SERVICE_SOURCE_NAME and from 21"
            echo "  for $ENGINE_SOURCE_NAME: no message number, it starts again with every process)"
        fi
        local source=$SERVICE_SOURCE_NAME
        [ "$id" -ge 21 ] && source=$ENGINE_SOURCE_NAME
        printf '  %-11s %-27s %4s  %s\n' "${kinds[$type]:-$type}" "$source" "$id" "$text"
        explain "$type" "$text"
    done < <(records "$log")
    printed[$2]=$count
}
# Prints the service's records as they come until the engine writes `text`.
# During a silence of 30 s it says what it waits for and how long that takes
# in all: "WHAT: N of TOTAL s", the time counted from `since` (default: now).
follow_until() { # $1: text, $2: seconds at most, $3: what is waited for, $4: its length in s, $5: since
    local start=$SECONDS quiet_since=$SECONDS count=${printed[service]:-0} since=${5:-$SECONDS}
    until engine_has "$log" "$1"; do
        show_new "$log" service
        if [ "${printed[service]}" -ne "$count" ]; then
            count=${printed[service]}
            quiet_since=$SECONDS
        elif [ $((SECONDS - quiet_since)) -ge 30 ]; then
            echo "  ... $3: $((SECONDS - since)) of $4 s"
            quiet_since=$SECONDS
        fi
        [ $((SECONDS - start)) -lt "$2" ] || fail "no record \"$1\" within $2 s"
        sleep 0.5
    done
    show_new "$log" service
}
# Says what the records just printed after a stop are: the process tries its
# installation once the dispatcher has returned, as it is designed to.
explain_stop_records() {
    echo "  \"auto-install service on boot.\", \"GetModuleFileName return: ...\", \"CreateService"
    echo "  failed with error code: 1073\" and \"service install failed.\" come with every stop and"
    echo "  every shutdown: once the service has stopped, its process tries the installation it"
    echo "  makes when started from a prompt. The entry exists, so CreateService fails with 1073"
    echo "  (\"the service exists\") and the install failure follows: expected, not a fault (the"
    echo "  guide shows how to keep these two errors out of alerts). Under Wine the stop's own"
    echo "  last record, \"service control stop success.\", may come among them."
}
# Runs the service executable with one argument and prints its records and exit code.
run_service_exe() {
    local status=0
    WINEDEBUG=$RECORD_CHANNELS wine "$service/$SERVICE_NAME.exe" "$1" </dev/null >/dev/null 2>"$WORK/$1.log" ||
        status=$?
    show_new "$WORK/$1.log" "$1"
    echo "  exit code $status"
    return $status
}

say "Booting a Wine session"
boot_session "$log"
remove_leftover_service "$log"
for pid in 51a0 51a1 51a2; do wine_run "$WORK" "$present_exe" remove "$pid" SIM0001 || true; done
: >"$log"

# On the session's C: drive, where only the user (an administrator) may change
# it: the service refuses a folder others could replace.
service=$(prefix_folder "Program Files/Orvo/Z48 Update")
say "A folder as an administrator deploys it: $(winpath "$service")"
cp "$build/src/$SERVICE_NAME.exe" "$service/"
cp "$build/tests/sim/dfu_sim.exe" "$service/dfu-util.exe"
# A package with a DFU suffix for this vendor's device: the service checks its
# CRC before it flashes it. Its firmware is 1.2.0, as its name says: the
# simulated device reports what it was given.
wine_run "$WORK" "$build/tests/e2e/package_file.exe" write \
    "$(winpath "$service")\\orvo-vantorz48-1.2.0.dfu" 1.2.0 7c3b ffff ||
    fail "the package could not be written"
printf 'mode=runtime\nversion=1.0.0\nserial=SIM0001\ncfg=1\npid=51a0\npresent=yes\n' >"$service/dfu-sim-state.txt"
for file in "$service"/*; do
    [[ $file == */dfu-sim* ]] || echo "  ${file##*/}"
done
wine_run "$WORK" "$present_exe" add 51a0 SIM0001 || fail "the device could not be plugged in"
echo "  a device is plugged in: USB\\VID_7C3B&PID_51A0\\SIM0001, simulated, firmware 1.0.0"

say "$SERVICE_NAME.exe install"
run_service_exe install || fail "install failed"
echo "  the entry as the SCM reads it back: $(preshutdown "$query_exe") ms, $(description "$query_exe" | cut -c1-60)..."
echo "  (and recovery actions: restart after 60 s, twice; Wine cannot read those back)"

say "sc start $SERVICE_NAME: the device present at start is listed, then asked to switch into DFU mode"
sc_start || fail "sc start"
echo "  waiting for the start, the listing and the detach command (about 10 s, at most 60 s)"
follow_until "doCmd updev.mode 0 cmdline is \"$(winpath "$service")\\dfu-util.exe\" -d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 1 -e -f -P, sleep 50000" 60 \
    "the start, the listing and the detach command" 10
echo "  waiting for the device to switch into DFU mode (the tool's 5 s read, then 3 s; at most 60 s)"
wait_until 60 sim_state_is "$service" mode dfu || fail "the device did not switch into DFU mode"
echo "  the device re-enumerates in DFU mode (USB\\VID_7C3B&PID_51A1\\SIM0001)"

say "Wine does not deliver that arrival to a service (on Windows it comes at once): restarting the service"
echo "  sc stop: waiting for the service to report it stopped (at most 30 s)"
sc_stop "$query_exe" "the service"
wait_until 30 has_record "$log" "service install failed." || fail "the process did not finish its records"
show_new "$log" service
explain_stop_records
start=$SECONDS
sc_start || fail "sc start"
echo "  sc start: the device, now in DFU mode, is listed and the download starts (a few s, at most 60 s)"
follow_until "doCmd enter sleep" 60 "the start, the listing and the download command" 10
pause_start=$SECONDS
echo "  the tool writes the device during the download's fixed 200 s pause; its output is read as it"
echo "  comes, and its result goes into the registry as soon as it ends, before the pause is over"
follow_until "doUpgrade finished, devStatus is 4" 400 "the download's fixed 200 s pause" 200 "$pause_start"
elapsed=$((SECONDS - start))
echo "  the device now runs: $(grep '^version=' "$service/dfu-sim-state.txt")"
echo "  the download took $elapsed s (its fixed pause: 200 s, the tool's output read during it)"

say "sc stop $SERVICE_NAME"
sc_stop "$query_exe" "the service"
wait_until 30 has_record "$log" "service install failed." || fail "the process did not finish its records"
show_new "$log" service
echo "  (the same four records as at the restart: the install attempt after every stop)"

say "What the registry says: the device's record and the last run's answer (reg query)"
echo "  reg query \"HKLM\\SOFTWARE\\Orvo\\Z48 Update\\Devices\" /s"
wine_tool reg query 'HKLM\SOFTWARE\Orvo\Z48 Update\Devices' /s | tr -d '\r' | sed '/^$/d; s/^/    /' ||
    fail "no device records"
echo "  reg query \"HKLM\\SOFTWARE\\Orvo\\Z48 Update\""
wine_tool reg query 'HKLM\SOFTWARE\Orvo\Z48 Update' | tr -d '\r' | sed '/^$/d; s/^/    /' ||
    fail "no answer of the last run"
echo "  LastResult 4: the download is done. Mode and FirmwareVersion are what the listing of that run"
echo "  found (DFU mode, 1.0.0): the device's next run reads 1.2.0 and LastResult 6 (up to date)."
echo "  LastRunResult is the answer of the machine's last run, whichever device it served"
echo "  (docs/DEPLOYMENT.md, \"Results\")"

say "$SERVICE_NAME.exe uninstall: removes the entry, the event sources and these registry values"
run_service_exe uninstall || fail "uninstall failed"
wine_run "$WORK" "$present_exe" remove 51a0 SIM0001 || true

say "What happened"
echo "  The service installed itself, found the device plugged in before it started,"
echo "  updated it from 1.0.0 to 1.2.0, stopped on request and removed its entry. Logs: $WORK"
say "What the demo leaves behind, and how to remove it all"
echo "  Its Wine prefix ($(du -sh "$WINEPREFIX" 2>/dev/null | cut -f1)): $WINEPREFIX"
echo "  The build tree ($(du -sh "$build/.." 2>/dev/null | cut -f1), every preset's): $(realpath "$build/..")"
echo "  The session ends with the demo; the next ./run demo uses both again. To remove everything:"
echo "    rm -rf '$WINEPREFIX'        # the Wine prefix alone"
echo "    rm -rf '$(realpath "$build/..")'  # the whole build tree, the prefix inside it"
