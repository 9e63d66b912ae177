#!/usr/bin/env bash
# The fleet policy as an administrator sets it on one machine with `reg add`,
# read by the installed service in Wine's SCM (the real executable) at the
# start of every run:
#   1. PauseUpdates=1: the run-time device present at start is listed and
#      recorded ("held by policy PauseUpdates") and no detach starts;
#   2. the policy removed: the next arrival (a start: Wine gives a service no
#      device events) asks the device to detach;
#   3. BlockedFirmware naming the newest package's digest, ApprovedFirmware
#      both: the device, now in DFU mode, is written with the older package,
#      the newest is passed over with its record and kept.
#
# Usage: policy.sh WORK_ROOT PREFIX SERVICE_EXE QUERY_EXE SIM_EXE PRESENT_EXE
set -euo pipefail
service_exe=$(realpath "$3") query_exe=$(realpath "$4") sim_exe=$(realpath "$5") present_exe=$(realpath "$6")
source "$(dirname "$0")/lib.sh"
begin_work policy "$1" "$2"
log="$WORK/services.log"
boot_session "$log"
remove_leftover_service "$log"

policy='HKLM\SOFTWARE\Policies\Orvo\Z48 Update'
devices='HKLM\SOFTWARE\Orvo\Z48 Update\Devices'
dir=$(prefix_folder "Z48 policy")
windir="$(winpath "$dir")\\"
tool="\"${windir}dfu-util.exe\""
cp "$service_exe" "$dir/$SERVICE_NAME.exe"
cp "$sim_exe" "$dir/dfu-util.exe"
write_package "$dir/orvo-vantorz48-1.2.0.dfu" 1.2.0
printf 'mode=runtime\nversion=1.0.0\nserial=SIM0001\ncfg=1\npid=51a0\npresent=yes\n' >"$dir/dfu-sim-state.txt"
for pid in 51a1 51a2; do wine_run "$WORK" "$present_exe" remove "$pid" SIM0001 || true; done
wine_run "$WORK" "$present_exe" add 51a0 SIM0001 || fail "the device could not be made present"
# What an earlier run of this prefix may have left.
wine_tool reg delete "$policy" /f >/dev/null 2>&1 || true
wine_tool reg delete "$devices" /f >/dev/null 2>&1 || true
service_command "$dir/$SERVICE_NAME.exe" install

set_policy() { # $1: value, $2: type, $3: data
    wine_tool reg add "$policy" /v "$1" /t "$2" /d "$3" /f >/dev/null || fail "reg add $1"
}
# One value of the device's key as `reg query` prints it: NAME TYPE DATA.
device_value() { # $1: name
    wine_tool reg query "$devices\\SIM0001" /v "$1" >"$WORK/reg.out" || return 1
    tr -d '\r' <"$WORK/reg.out" | awk -v name="$1" '$1 == name { $1 = $1; print }'
}
engine_records() { records "$log" | awk -F'\t' '$2 >= 21' | cut -f1,3-; }
expect_record() { # $1: type (information, warning, error), $2: text
    local type
    case $1 in error) type=1 ;; warning) type=2 ;; information) type=4 ;; esac
    engine_records | grep -qxF "$type	$2" || {
        engine_records >&2
        fail "no $1 record \"$2\""
    }
}
stop_now() {
    stop_during "$query_exe" "$log" "$1"
}

# ---- 1: paused: listed and recorded, no detach ---------------------------------
set_policy PauseUpdates REG_DWORD 1
start_until_record "$log" "device SIM0001 is held by policy PauseUpdates: it is not asked to switch into DFU mode"
expect_record information "device SIM0001 is held by policy PauseUpdates: it is not asked to switch into DFU mode"
wait_until 30 device_value LastResultText >/dev/null || fail "no record of the held device"
[ "$(device_value LastResultText)" = "LastResultText REG_SZ held by policy PauseUpdates" ] ||
    fail "the held device's record: $(cat "$WORK/reg.out")"
[ "$(device_value LastResult)" = "LastResult REG_DWORD 0xf" ] || fail "the held device's result: $(cat "$WORK/reg.out")"
stop_now "after the paused run"
! engine_has "$log" "enter doDevDetach " || fail "a paused run asked the device to detach"
! grep -q -- "-e -f -P" "$dir/dfu-sim-commands.log" || fail "the tool was asked to detach: $(cat "$dir/dfu-sim-commands.log")"
sim_state_is "$dir" mode runtime || fail "the paused device left run-time mode"
# A hold is no error to alert on.
! engine_records | grep -q '^1	' || fail "the paused run wrote an error: $(engine_records | grep '^1	')"

# ---- 2: the pause lifted: the next arrival updates the device ------------------
wine_tool reg delete "$policy" /v PauseUpdates /f >/dev/null || fail "reg delete PauseUpdates"
start_until_record "$log" "doCmd updev.mode 0 cmdline is $tool -d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 1 -e -f -P, sleep 50000"
stop_now "detach pause"
! engine_has "$log" "device SIM0001 is held by policy PauseUpdates: it is not asked to switch into DFU mode" ||
    fail "the lifted pause still held the device"
wait_until 30 sim_state_is "$dir" mode dfu || fail "the detach did not finish"

# ---- 3: the newest package blocked: the older approved one is written -----------
# Another version's image than the newest's, so another digest.
write_package "$dir/orvo-vantorz48-1.1.0.dfu" 1.1.0
touch -d "-10 minutes" "$dir/orvo-vantorz48-1.1.0.dfu"  # under Wine the creation time is this one
older=$(sha256sum "$dir/orvo-vantorz48-1.1.0.dfu" | cut -d' ' -f1)
newest=$(sha256sum "$dir/orvo-vantorz48-1.2.0.dfu" | cut -d' ' -f1)
[ "$older" != "$newest" ] || fail "the two packages have one digest"
set_policy ApprovedFirmware REG_MULTI_SZ "$older\\0${newest^^}"
set_policy BlockedFirmware REG_MULTI_SZ "$newest"
start_until_record "$log" "doCmd enter sleep"
expect_record information "package passed over, held by policy BlockedFirmware (SHA-256 ${newest^^}): ${windir}orvo-vantorz48-1.2.0.dfu"
expect_record information "get targetVersion is 1.1.0!"
engine_has "$log" "doCmd updev.mode 1 cmdline is $tool -d 7c3b:51a0,7c3b:51a1 -S SIM0001 -D \"${windir}orvo-vantorz48-1.1.0.dfu\" -f -P, sleep 200000" || {
    engine_records >&2
    fail "the download does not write the older package"
}
stop_now "download pause"
[ -f "$dir/orvo-vantorz48-1.2.0.dfu" ] || fail "the blocked package was deleted"
[ -f "$dir/orvo-vantorz48-1.1.0.dfu" ] || fail "the package written was deleted"
! engine_records | grep -q '^1	' || fail "a policy run wrote an error: $(engine_records | grep '^1	')"

wine_tool reg delete "$policy" /f >/dev/null 2>&1 || true
service_command "$dir/$SERVICE_NAME.exe" uninstall
wine_run "$WORK" "$present_exe" remove 51a1 SIM0001 || true
echo "PASS: policy"
