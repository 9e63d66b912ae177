#!/usr/bin/env bash
# A whole update under Wine: the test host (the service's arrival handling and
# worker), the simulated device as dfu-util.exe, and arrivals injected through
# Wine's plug-and-play service. Checks every engine and service record in order
# and what the simulated tool was asked to run.
#
# Usage: closed_loop.sh SCENARIO WORK_ROOT PREFIX HOST_EXE SIM_EXE INJECT_EXE
# Scenarios: update variant current silent flood state10 hang crash noreenum repeat
# (repeat: one interface arrives 300 times back to back while the first run
# lists a device that is current: every arrival's record, and two runs)
set -euo pipefail
scenario=$1
host_exe=$(realpath "$4") sim_exe=$(realpath "$5") inject_exe=$(realpath "$6")
source "$(dirname "$0")/lib.sh"
# The logs in $WORK; the host, the tool and the package in a folder with a blank
# on the prefix's C: drive, so both the tool's path and the package path must be quoted.
begin_work "$scenario loop" "$2" "$3"
svc=$(prefix_folder "z48 e2e/$scenario loop")
cp "$host_exe" "$svc/arrival_host.exe"
cp "$sim_exe" "$svc/dfu-util.exe"
write_package "$svc/orvo-vantorz48-1.2.0.dfu"
dir="$(winpath "$svc")\\"
tool="\"${dir}dfu-util.exe\""
package="${dir}orvo-vantorz48-1.2.0.dfu"

pid=51a0 version=1.0.0 failure=none failon=download hold="" arrivals=1
case $scenario in
update) ;;
variant) pid=51a2 ;;
current) version=1.2.0 ;;
# The listing answers once the file "listed" is there: every arrival comes
# while the first run lists.
repeat) version=1.2.0 hold=listed arrivals=300 ;;
noreenum) failure=noreenum ;;
flood) failure=flood failon=all ;;
silent | state10 | hang | crash) failure=$scenario ;;
*) fail "unknown scenario $scenario" ;;
esac
# A download prints 256 KB of progress, as a long one does, while nobody reads.
printf 'mode=runtime\nversion=%s\nserial=SIM0001\ncfg=1\npid=%s\nfailure=%s\nfailon=%s\nprogress=262144\nlisthold=%s\n' \
    "$version" "$pid" "$failure" "$failon" "$hold" >"$svc/dfu-sim-state.txt"

# ---- the records this scenario must write, in order --------------------------
list_run() { # $1: device version
    printf '%s\n' "enter initDfuDevList" "get targetVersion is 1.2.0!" \
        "doCmd updev.mode 2 cmdline is $tool -l, sleep 3000" \
        "curDev.version is $1 targetVersion is 1.2.0"
}
detach_run() {
    list_run 1.0.0
    printf '%s\n' "enter doUpgrade" "starting doUpgrade " "enter doDevDetach " \
        "doCmd updev.mode 0 cmdline is $tool -d 7c3b:$pid,7c3b:51a1 -S SIM0001 -c 1 -e -f -P, sleep 50000"
}
# The download's run lists the device in DFU mode only, so its record names the
# standard run-time identity even for the variant; the tool finds the device by
# its DFU identity.
download_run() { # $1: final devStatus
    list_run 1.0.0
    printf '%s\n' "enter doUpgrade" "starting doUpgrade " \
        "doCmd updev.mode 1 cmdline is $tool -d 7c3b:51a0,7c3b:51a1 -S SIM0001 -D \"$package\" -f -P, sleep 200000" \
        "doCmd enter sleep"
    # The output is read during the fixed pause: a hung tool is ended within it.
    [ "$scenario" = hang ] &&
        echo "dfu-util.exe did not exit within 5 seconds and was ended: $tool -d 7c3b:51a0,7c3b:51a1 -S SIM0001 -D \"$package\" -f -P"
    printf '%s\n' "doCmd end sleep" "doUpgrade finished, devStatus is $1"
}
current_run() {
    list_run 1.2.0
    printf '%s\n' "The device is running same or newer version" "enter doUpgrade" "return for latest build!"
}
arrival() { [ "$pid" = 51a2 ] && echo "arrival deivce is Orvo Z48 QX" || echo "arrival device is Orvo Z48."; }
dfu_arrival() { echo "arrival device is Orvo Z48."; }

expected_engine="$WORK/engine.wanted" expected_service="$WORK/service.wanted"
case $scenario in
update | variant | flood)
    { detach_run; download_run 4; current_run; } >"$expected_engine"
    { arrival; dfu_arrival; arrival; } >"$expected_service"
    last="return for latest build!" ;;
current)
    current_run >"$expected_engine"
    arrival >"$expected_service"
    last="return for latest build!" ;;
repeat)
    # The first arrival's run, and one more for all that came while it ran.
    { current_run; current_run; } >"$expected_engine"
    for ((i = 0; i < arrivals; i++)); do arrival; done >"$expected_service"
    last="return for latest build!" ;;
noreenum)
    detach_run >"$expected_engine"
    arrival >"$expected_service"
    last="" ;;
silent | hang | crash)
    { detach_run; download_run 7; } >"$expected_engine"
    { arrival; dfu_arrival; } >"$expected_service"
    last="doUpgrade finished, devStatus is 7" ;;
state10)
    { detach_run; download_run 5; } >"$expected_engine"
    { arrival; dfu_arrival; } >"$expected_service"
    last="doUpgrade finished, devStatus is 5" ;;
esac

# ---- run --------------------------------------------------------------------
log="$WORK/host.log"
cleanup() {
    touch "$svc/stop"
    wait_until 20 host_gone || kill "$host_pid" 2>/dev/null || true
}
host_gone() { ! kill -0 "$host_pid" 2>/dev/null; }
cd "$svc"
WINEDEBUG=$RECORD_CHANNELS wine arrival_host.exe ready stop </dev/null >"$WORK/host.out" 2>"$log" &
host_pid=$!
trap cleanup EXIT
wait_until 60 test -e "$svc/ready" || fail "the host did not start listening"

start=$(date +%s.%N)
wine_run "$WORK" "$inject_exe" "\\\\?\\USB#VID_7C3B&PID_${pid^^}#SIM0001#{6f2c1b84-3d7a-4e59-9a0c-58e2d4b7c613}" \
    "{6f2c1b84-3d7a-4e59-9a0c-58e2d4b7c613}" "$arrivals" || fail "the arrival could not be injected"
count_records() { records "$log" | cut -f3- | grep -cxF -- "$1"; }
at_least() { [ "$(count_records "$2")" -ge "$1" ]; }
if [ "$scenario" = repeat ]; then
    wait_for_record 120 "$log" at_least "$arrivals" "$(arrival)" ||
        fail "$(count_records "$(arrival)") of $arrivals arrival records"
    touch "$svc/$hold"
    wait_for_record "${E2E_TIMEOUT:-120}" "$log" at_least 2 "$last" ||
        { records "$log" >&2; fail "not two runs that end with \"$last\""; }
    sleep 2  # a third run would begin at once
elif [ -n "$last" ]; then
    wait_for_record "${E2E_TIMEOUT:-120}" "$log" has_record "$log" "$last" ||
        { records "$log" >&2; fail "no record \"$last\""; }
else
    # No record announces the end: the run is over once the detach pass has
    # taken its last pause (3 s, which the host logs), whatever the load.
    wait_for_record 60 "$log" has_record "$log" "enter doDevDetach " || fail "no detach"
    wait_until 60 grep -q "^arrival_host: paused 3000 ms" "$log" || fail "the detach pass did not end"
fi
end=$(date +%s.%N)
sleep 0.5  # nothing further may follow

if [ "$scenario" = repeat ]; then
    # The service's IDs pass 20 here, where the engine's begin: tell the
    # records apart by their texts instead.
    records "$log" | cut -f3- | grep -vxF "$(arrival)" >"$WORK/engine.actual" || true
    diff -u "$expected_engine" "$WORK/engine.actual" >&2 || fail "engine records differ"
    [ "$(count_records "$(arrival)")" -eq "$arrivals" ] || fail "$(count_records "$(arrival)") arrival records"
else
    expect_records "$log" 21 999999 "$expected_engine" engine
    expect_records "$log" 1 20 "$expected_service" service
fi

# The tool saw each argument whole: the serial and the package path one argument each.
commands="$svc/dfu-sim-commands.log"
grep -qxF "argv[0]=${dir}dfu-util.exe" "$commands" || fail "tool path split: $(head -3 "$commands")"
if grep -q -- '^cmd=.* -D ' "$commands"; then
    grep -qxF "argv[6]=$package" "$commands" || fail "package path split"
fi

# The download's progress went into the pipe without waiting for a reader:
# the pipe held all of it (its longest write is a figure of the benchmark).
if writes=$(grep '^progress=' "$commands"); then
    buffer=${writes##*pipe-buffer=} printed=${writes#progress=}
    printed=${printed%% *}
    [ "$buffer" -ge "$printed" ] || fail "the tool's pipe holds $buffer bytes, less than the $printed it printed"
    echo "sim: $writes"
fi

# Each pause the engine took is logged by the host's sleep; their sum is the
# floor, the download's fixed pause counted whole: its output is read during
# that pause, so the pauses logged within it may add up to less than 200 s.
floor=$(awk '/:eventlog:ReportEventW L"doCmd enter sleep"/ {inside = 1; window = 0}
    /^arrival_host: paused/ {if (inside) window += $3; else sum += $3}
    /:eventlog:ReportEventW L"doCmd end sleep"/ {inside = 0; sum += window > 200000 ? window : 200000; window = 0}
    END {printf "%.3f", (sum + window) / 1000}' "$log")
wall=$(echo "$end - $start" | bc -l)
printf 'scenario %s: wall %.2f s, pauses %s s\n' "$scenario" "$wall" "$floor"
echo "PASS: $scenario"
