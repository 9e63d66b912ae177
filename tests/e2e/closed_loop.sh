#!/usr/bin/env bash
# A whole update under Wine: the test host (the service's arrival handling and
# worker), the simulated device as dfu-util.exe, and arrivals injected through
# Wine's plug-and-play service. Checks every engine and service record in order
# and what the simulated tool was asked to run, and prints the figures of the
# whole sequence (runs, the tool's commands, wall time, pauses).
#
# Usage: closed_loop.sh SCENARIO WORK_ROOT PREFIX HOST_EXE SIM_EXE INJECT_EXE
# Scenarios: update variant current silent flood state10 hang crash noreenum
# repeat nottaken spelling retryok noversion
# (repeat: one interface arrives 300 times back to back while the first run
# lists a device that is current: every arrival's record, and two runs;
# nottaken and spelling: the device comes back from a download "Done!" at its
# old version, or at 1.2 for 1.2.0: one listing at its return, and never a
# second detach; silent, state10, hang and crash: a download that fails is
# tried again three times, then given up with its record; retryok: it fails
# once, and the retry writes it; noversion: the tool prints no version)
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
write_package "$svc/orvo-vantorz48-1.2.0.dfu" 1.2.0
dir="$(winpath "$svc")\\"
tool="\"${dir}dfu-util.exe\""
package="${dir}orvo-vantorz48-1.2.0.dfu"
# The package as the device's record names it: its name, size and DFU CRC (the
# suffix's last four bytes, little-endian).
size=$(stat -c %s "$svc/orvo-vantorz48-1.2.0.dfu")
crc=$(od -An -tx4 -j $((size - 4)) -N4 "$svc/orvo-vantorz48-1.2.0.dfu" | tr -d ' ')
identity="orvo-vantorz48-1.2.0.dfu ($size bytes, CRC ${crc^^})"
# A serial of these scenarios' own: the devices' records in the shared
# session's registry are the only ones they read, and every scenario starts
# without any.
serial=LOOP0001
wine_tool reg delete "HKLM\\SOFTWARE\\Orvo\\Z48 Update\\Devices\\$serial" /f >/dev/null 2>&1 || true

pid=51a0 version=1.0.0 failure=none failon=download failcount=0 taken=yes reports=yes spelling=full
hold="" arrivals=1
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
nottaken) taken=no ;;
spelling) spelling=short ;;
retryok) failure=state10 failcount=1 ;;
noversion) reports=no ;;
*) fail "unknown scenario $scenario" ;;
esac
# A download prints 256 KB of progress, as a long one does, while nobody reads.
printf 'mode=runtime\nversion=%s\nserial=%s\ncfg=1\npid=%s\nfailure=%s\nfailon=%s\nfailcount=%s\ntaken=%s\nfwversion=%s\nspelling=%s\nprogress=262144\nlisthold=%s\n' \
    "$version" "$serial" "$pid" "$failure" "$failon" "$failcount" "$taken" "$reports" "$spelling" "$hold" \
    >"$svc/dfu-sim-state.txt"

# ---- the records this scenario must write, in order --------------------------
list_run() { # $1: device version
    printf '%s\n' "enter initDfuDevList" "get targetVersion is 1.2.0!" \
        "doCmd updev.mode 2 cmdline is $tool -l, sleep 3000" \
        "curDev.version is $1 targetVersion is 1.2.0"
}
# The version the device reports before its update, in its spelling.
older=1.0.0
[ "$spelling" = short ] && older=1
detach_run() {
    list_run "$older"
    printf '%s\n' "enter doUpgrade" "starting doUpgrade " "device $serial is not held: the PC runs on mains power" \
        "enter doDevDetach " \
        "doCmd updev.mode 0 cmdline is $tool -d 7c3b:$pid,7c3b:51a1 -S $serial -c 1 -e -f -P, sleep 50000"
}
# The download's run lists the device in DFU mode only, so its record names the
# standard run-time identity even for the variant; the tool finds the device by
# its DFU identity.
download_run() { # $1: final devStatus
    list_run "$older"
    printf '%s\n' "enter doUpgrade" "starting doUpgrade " \
        "doCmd updev.mode 1 cmdline is $tool -d 7c3b:51a0,7c3b:51a1 -S $serial -D \"$package\" -f -P, sleep 200000" \
        "doCmd enter sleep"
    # The output is read during the fixed pause: a hung tool is ended within it.
    [ "$scenario" = hang ] &&
        echo "dfu-util.exe did not exit within 5 seconds and was ended: $tool -d 7c3b:51a0,7c3b:51a1 -S $serial -D \"$package\" -f -P"
    printf '%s\n' "doCmd end sleep" "doUpgrade finished, devStatus is $1"
}
retried() { # $1: the retry
    echo "device $serial is left in DFU mode needing package $identity: it is tried again in 2 seconds (retry $1 of 3)"
}
gave_up() {
    echo "device $serial stays in its bootloader: 4 runs did not write package $identity into it; unplug it and plug it in again"
}
current_run() { # $1: the version the device reports; $2: "checked" after a download
    list_run "$1"
    echo "The device is running same or newer version"
    [ "${2:-}" = checked ] &&
        echo "device $serial took package $identity: it reports version $1, the package promised 1.2.0"
    printf '%s\n' "enter doUpgrade" "return for latest build!"
}
not_taken_run() { # $1: the version the device reports at its return
    list_run "$1"
    printf '%s\n' "device $serial reports version $1 after package $identity was written to it, which promised 1.2.0: that package is not written to it again" \
        "enter doUpgrade"
}
# A later arrival of that device: listed, and left as it is.
refused_run() { # $1: the version the device reports
    list_run "$1"
    printf '%s\n' "package $identity is not written to device $serial: it did not take that package before" \
        "enter doUpgrade"
}
arrival() { [ "$pid" = 51a2 ] && echo "arrival deivce is Orvo Z48 QX" || echo "arrival device is Orvo Z48."; }
dfu_arrival() { echo "arrival device is Orvo Z48."; }

expected_engine="$WORK/engine.wanted" expected_service="$WORK/service.wanted"
case $scenario in
update | variant | flood)
    { detach_run; download_run 4; current_run 1.2.0 checked; } >"$expected_engine"
    { arrival; dfu_arrival; arrival; } >"$expected_service"
    last="return for latest build!" ;;
current)
    current_run 1.2.0 >"$expected_engine"
    arrival >"$expected_service"
    last="return for latest build!" ;;
repeat)
    # The first arrival's run, and one more for all that came while it ran.
    { current_run 1.2.0; current_run 1.2.0; } >"$expected_engine"
    for ((i = 0; i < arrivals; i++)); do arrival; done >"$expected_service"
    last="return for latest build!" ;;
noreenum)
    detach_run >"$expected_engine"
    arrival >"$expected_service"
    last="" ;;
nottaken | spelling)
    returned=1.0.0
    [ "$scenario" = spelling ] && returned=1.2
    { detach_run; download_run 4; not_taken_run "$returned"; refused_run "$returned"; } >"$expected_engine"
    { arrival; dfu_arrival; arrival; arrival; } >"$expected_service"
    # The device is plugged in again once its return was checked.
    again="$(not_taken_run "$returned" | tail -2 | head -1)"
    last="$(refused_run "$returned" | tail -2 | head -1)" ;;
silent | state10 | hang | crash)
    status=7
    [ "$scenario" = state10 ] && status=5
    { detach_run; download_run $status; retried 1; download_run $status; retried 2; download_run $status
      retried 3; download_run $status; gave_up; } >"$expected_engine"
    { arrival; dfu_arrival; } >"$expected_service"
    last="$(gave_up)" ;;
retryok)
    { detach_run; download_run 5; retried 1; download_run 4; current_run 1.2.0 checked; } >"$expected_engine"
    { arrival; dfu_arrival; arrival; } >"$expected_service"
    last="return for latest build!" ;;
noversion)
    printf '%s\n' "enter initDfuDevList" "get targetVersion is 1.2.0!" "doCmd updev.mode 2 cmdline is $tool -l, sleep 3000" \
        "device $serial: dfu-util.exe printed no firmware version, so it is never updated; the family's build of dfu-util.exe prints it" \
        "enter doUpgrade" "return for latest build!" >"$expected_engine"
    arrival >"$expected_service"
    last="return for latest build!" ;;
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
inject() { # $1: how many times
    wine_run "$WORK" "$inject_exe" "\\\\?\\USB#VID_7C3B&PID_${pid^^}#$serial#{6f2c1b84-3d7a-4e59-9a0c-58e2d4b7c613}" \
        "{6f2c1b84-3d7a-4e59-9a0c-58e2d4b7c613}" "$1" || fail "the arrival could not be injected"
}
inject "$arrivals"
count_records() { records "$log" | cut -f3- | grep -cxF -- "$1"; }
at_least() { [ "$(count_records "$2")" -ge "$1" ]; }
if [ -n "${again:-}" ]; then
    wait_for_record "${E2E_TIMEOUT:-120}" "$log" has_record "$log" "$again" ||
        { records "$log" >&2; fail "no record \"$again\""; }
    sleep 0.5  # the run of the device's return ends
    inject 1
fi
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
writes=$(grep '^progress=' "$commands" | tail -1 || true)
if [ -n "$writes" ]; then
    buffer=${writes##*pipe-buffer=} printed=${writes#progress=}
    printed=${printed%% *}
    [ "$buffer" -ge "$printed" ] || fail "the tool's pipe holds $buffer bytes, less than the $printed it printed"
    echo "sim: $writes"
fi

# What the tool was asked, by kind: a download that did not take is followed
# by one listing at the device's return and no second detach; a failed one by
# its retries' listings and downloads.
case $scenario in
update | variant | flood) wanted="3 1 1" ;;
nottaken | spelling) wanted="4 1 1" ;;
current | noversion) wanted="1 0 0" ;;
repeat) wanted="2 0 0" ;;
noreenum) wanted="1 1 0" ;;
silent | state10 | hang | crash) wanted="5 1 4" ;;
retryok) wanted="4 1 2" ;;
esac
count_commands() { grep -c -- "^cmd=.*$1" "$commands" || true; }
listings=$(count_commands ' -l$') detaches=$(count_commands ' -e -f -P$') downloads=$(count_commands ' -D ')
[ "$listings $detaches $downloads" = "$wanted" ] ||
    fail "the tool listed $listings, detached $detaches and downloaded $downloads times, not $wanted"

# Each pause the engine took is logged by the host's sleep; their sum is the
# floor, the download's fixed pause counted whole: its output is read during
# that pause, so the pauses logged within it may add up to less than 200 s.
floor=$(awk '/:eventlog:ReportEventW L"doCmd enter sleep"/ {inside = 1; window = 0}
    /^arrival_host: paused/ {if (inside) window += $3; else sum += $3}
    /:eventlog:ReportEventW L"doCmd end sleep"/ {inside = 0; sum += window > 200000 ? window : 200000; window = 0}
    END {printf "%.3f", (sum + window) / 1000}' "$log")
wall=$(echo "$end - $start" | bc -l)
runs=$(count_records "enter initDfuDevList")
retries=$(records "$log" | cut -f3- | grep -c "^device $serial is left in DFU mode" || true)
printf 'scenario %s: wall %.2f s, pauses %s s\n' "$scenario" "$wall" "$floor"
printf 'sequence %s: %d runs (%d retries), dfu-util.exe %d listings, %d detaches, %d downloads\n' \
    "$scenario" "$runs" "$retries" "$listings" "$detaches" "$downloads"
echo "PASS: $scenario"
