#!/usr/bin/env bash
# The installed service in Wine's SCM (the real executable, its real pauses)
# with a device that was plugged in before it started: each start lists the
# devices present and serves them. A whole update by the service itself: the
# first start detaches the run-time device, the next downloads into the device
# in DFU mode, the last finds it current. Every stop comes in the middle of a
# phase (the detach pause, the download pause while the device is being
# written, a listing): the service stops at once with its normal records and
# no crash, and the tool it started finishes the device's work regardless.
#
# Usage: field.sh WORK_ROOT PREFIX SERVICE_EXE QUERY_EXE SIM_EXE PRESENT_EXE
# With FIELD_TIMES=1 it prints the time from the last record before RUNNING is
# reported to the listing's doCmd record, for the benchmark.
set -euo pipefail
service_exe=$(realpath "$3") query_exe=$(realpath "$4") sim_exe=$(realpath "$5") present_exe=$(realpath "$6")
source "$(dirname "$0")/lib.sh"
begin_work field "$1" "$2"
log="$WORK/services.log"

channels=$RECORD_CHANNELS
[ "${FIELD_TIMES:-0}" = 1 ] && channels="$channels,+timestamp"
boot_session "$log" "$channels"
remove_leftover_service "$log"

# A folder with a blank on the prefix's C: drive, as under Program Files.
dir=$(prefix_folder "Z48 field")
cp "$service_exe" "$dir/$SERVICE_NAME.exe"
cp "$sim_exe" "$dir/dfu-util.exe"
write_package "$dir/orvo-vantorz48-1.2.0.dfu" 1.2.0
# 256 KB of progress while the download works for 3 s, and 3 s for a listing
# and a detach: long enough to stop the service in the middle of each.
printf 'mode=runtime\nversion=1.0.0\nserial=SIM0001\ncfg=1\npid=51a0\npresent=yes\nprogress=262144\nworkdelay=3000\n' \
    >"$dir/dfu-sim-state.txt"
windir="$(winpath "$dir")\\"
tool="\"${windir}dfu-util.exe\""

run_start() { start_until_record "$log" "$1"; }
stop_now() { stop_during "$query_exe" "$log" "$1"; }

# Whatever an earlier run left present in this prefix goes first.
for pid in 51a1 51a2; do wine_run "$WORK" "$present_exe" remove "$pid" SIM0001 || true; done
wine_run "$WORK" "$present_exe" add 51a0 SIM0001 || fail "the device could not be made present"
service_command "$dir/$SERVICE_NAME.exe" install

# ---- 1: the run-time device present at start is detached ---------------------
detach="doCmd updev.mode 0 cmdline is $tool -d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 1 -e -f -P, sleep 50000"
run_start "$detach"
stop_now "detach pause"
expect_records_between() { # $1: first ID, $2: last ID, $3: label; expected lines on stdin
    cat >"$WORK/$3.wanted"
    expect_records "$log" "$1" "$2" "$WORK/$3.wanted" "$3"
}
printf '%s\n' "register service control handler success." "in registerStart" "arrival device is Orvo Z48." \
    "initialize service success." "control code: SERVICE_CONTROL_STOP." "enter onStop function." \
    "unregister device notification." | expect_records_between 1 7 start1-service
printf '%s\n' "enter initDfuDevList" "get targetVersion is 1.2.0!" "doCmd updev.mode 2 cmdline is $tool -l, sleep 3000" \
    "curDev.version is 1.0.0 targetVersion is 1.2.0" "enter doUpgrade" "starting doUpgrade " \
    "device SIM0001 is not held: the PC runs on mains power" "enter doDevDetach " "$detach" |
    expect_records_between 21 29 start1-engine
# The detach goes on without the service; the device re-enumerates in DFU mode.
wait_until 30 sim_state_is "$dir" mode dfu || fail "the detach did not finish after the stop"
grep -q "^present=USB.VID_7C3B&PID_51A1.SIM0001 result=0$" "$dir/dfu-sim-commands.log" ||
    fail "the device did not re-enumerate: $(tail -3 "$dir/dfu-sim-commands.log")"

# ---- 2: the DFU device present at start receives the package -----------------
run_start "doCmd enter sleep"
# The download's pause has begun and the tool is writing the device: stop now.
stop_now "download pause"
wait_until 60 sim_state_is "$dir" version 1.2.0 || fail "the flash was cut: $(tr '\n' ' ' <"$dir/dfu-sim-state.txt")"
sim_state_is "$dir" mode runtime || fail "the device did not come back in run-time mode"
writes=$(grep '^progress=' "$dir/dfu-sim-commands.log" | tail -1)
buffer=${writes##*pipe-buffer=}
[ "$buffer" -ge 262144 ] || fail "the tool's pipe holds $buffer bytes, less than the 256 KB it printed: $writes"
printf '%s\n' "enter initDfuDevList" "get targetVersion is 1.2.0!" "doCmd updev.mode 2 cmdline is $tool -l, sleep 3000" \
    "curDev.version is 1.0.0 targetVersion is 1.2.0" "enter doUpgrade" "starting doUpgrade " \
    "doCmd updev.mode 1 cmdline is $tool -d 7c3b:51a0,7c3b:51a1 -S SIM0001 -D \"${windir}orvo-vantorz48-1.2.0.dfu\" -f -P, sleep 200000" \
    "doCmd enter sleep" | expect_records_between 21 28 start2-engine

# ---- 3: the updated device is current; a stop during a listing -------------
run_start "return for latest build!"
engine_has "$log" "curDev.version is 1.2.0 targetVersion is 1.2.0" || fail "the device does not report the new version"
stop_now "after the update"
run_start "doCmd updev.mode 2 cmdline is $tool -l, sleep 3000"
stop_now "listing"

if [ "${FIELD_TIMES:-0}" = 1 ]; then
    records "$log" times | awk -F'\t' '
        $4 == "in registerStart" { running = $1 }
        $4 ~ / -l, sleep 3000$/ && running != "" { printf "present device at start: %.3f s from RUNNING to the listing\n", $1 - running; exit }'
fi

service_command "$dir/$SERVICE_NAME.exe" uninstall
wine_run "$WORK" "$present_exe" remove 51a0 SIM0001 || true
echo "sim: $writes"
echo "PASS: field"
