#!/usr/bin/env bash
# The devices' records and the last run's answer in the registry, as the
# installed service leaves them in Wine's SCM and as an administrator reads them
# with `reg query`: a device present at start is detached (its record and the
# run's answer say so), then, once it reports the package's version, found
# current (the same key, updated); a run without a usable package answers so
# and leaves the device's key as it was; `uninstall` removes the key and the
# answer.
#
# Usage: inventory.sh WORK_ROOT PREFIX SERVICE_EXE QUERY_EXE SIM_EXE PRESENT_EXE
set -euo pipefail
service_exe=$(realpath "$3") query_exe=$(realpath "$4") sim_exe=$(realpath "$5") present_exe=$(realpath "$6")
source "$(dirname "$0")/lib.sh"
begin_work inventory "$1" "$2"
log="$WORK/services.log"
boot_session "$log"
remove_leftover_service "$log"

product='HKLM\SOFTWARE\Orvo\Z48 Update'
devices="$product\\Devices"
dir=$(prefix_folder "Z48 inventory")
cp "$service_exe" "$dir/$SERVICE_NAME.exe"
cp "$sim_exe" "$dir/dfu-util.exe"
write_package "$dir/orvo-vantorz48-1.2.0.dfu" 1.2.0
printf 'mode=runtime\nversion=1.0.0\nserial=SIM0001\ncfg=1\npid=51a0\npresent=yes\n' >"$dir/dfu-sim-state.txt"
for pid in 51a1 51a2; do wine_run "$WORK" "$present_exe" remove "$pid" SIM0001 || true; done
wine_run "$WORK" "$present_exe" add 51a0 SIM0001 || fail "the device could not be made present"
wine_tool reg delete "$devices" /f >/dev/null 2>&1 || true  # an earlier run's records
service_command "$dir/$SERVICE_NAME.exe" install

# The device's key as `reg query` prints it, one "NAME TYPE DATA" line a value.
device_values() {
    wine_tool reg query "$devices\\SIM0001" >"$WORK/reg.out" || return 1
    tr -d '\r' <"$WORK/reg.out" | awk 'NF >= 2 && $2 ~ /^REG_/ { $1 = $1; print }' | sort
}
has_result() { device_values | grep -qx "LastResult REG_DWORD $1"; }
expect_values() { # $1: label; expected lines (sorted) on stdin, LastRunUtc apart
    sort >"$WORK/$1.wanted"
    device_values | grep -v '^LastRunUtc ' >"$WORK/$1.got" || true
    diff -u "$WORK/$1.wanted" "$WORK/$1.got" >&2 || fail "$1: the device's values differ"
    device_values | grep -Eq '^LastRunUtc REG_SZ 20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]Z$' ||
        fail "$1: LastRunUtc: $(grep LastRunUtc "$WORK/reg.out")"
}
# The run's answer as `reg query` prints it: "CODE TEXT".
run_answer() {
    wine_tool reg query "$product" >"$WORK/product.out" || return 1
    tr -d '\r' <"$WORK/product.out" | awk '$1 == "LastRunResult" { code = $3 }
        $1 == "LastRunResultText" { $1 = $2 = ""; sub(/^ +/, ""); text = $0 }
        END { if (code != "") print code, text }'
}
answer_is() { [ "$(run_answer)" = "$1" ]; }
expect_answer() { # $1: label, $2: "CODE TEXT"
    wait_until 30 answer_is "$2" || fail "$1: the run's answer is \"$(run_answer)\", not \"$2\""
    grep -Eq '^ *LastRunUtc +REG_SZ +20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]Z' \
        <(tr -d '\r' <"$WORK/product.out") || fail "$1: LastRunUtc: $(grep LastRunUtc "$WORK/product.out")"
}
values() { # $1: mode, $2: version, $3: result, $4: its text
    printf '%s\n' "Serial REG_SZ SIM0001" "ProductId REG_SZ 51a0" "Mode REG_SZ $1" "FirmwareVersion REG_SZ $2" \
        "LastResult REG_DWORD $3" "LastResultText REG_SZ $4" "TargetVersion REG_SZ 1.2.0" \
        "Package REG_SZ orvo-vantorz48-1.2.0.dfu"
}

# ---- 1: the run-time device present at start is detached ---------------------
start_until_record "$log" "enter doDevDetach "
# Written once the detach's tool has ended, before the pause after it.
wait_until 60 has_result 0x3 || fail "no record of the detach: $(cat "$WORK/reg.out")"
values Runtime 1.0.0 0x3 "detach requested" | expect_values detach
expect_answer detach "0x3 detach requested"
first_run=$(grep LastRunUtc "$WORK/reg.out" | tr -d '\r')
sc_stop "$query_exe" "after the detach"
wait_until 30 has_record "$log" "service install failed." || fail "the process did not finish its records"
wait_until 30 sim_state_is "$dir" mode dfu || fail "the detach did not finish"

# ---- 2: the device, now at the package's version, is current -----------------
# Back in run-time mode at 1.2.0, as after a download (whose 200 s pause the
# whole-update tests wait for).
wine_run "$WORK" "$present_exe" remove 51a1 SIM0001 || true
printf 'mode=runtime\nversion=1.2.0\nserial=SIM0001\ncfg=1\npid=51a0\npresent=yes\n' >"$dir/dfu-sim-state.txt"
wine_run "$WORK" "$present_exe" add 51a0 SIM0001 || fail "the device could not be made present again"
sleep 1  # LastRunUtc counts seconds: the next run's is a later one
start_until_record "$log" "return for latest build!"
wait_until 30 has_result 0x6 || fail "no record of the current device: $(cat "$WORK/reg.out")"
values Runtime 1.2.0 0x6 "up to date" | expect_values current
expect_answer current "0x6 up to date"
[ "$(grep LastRunUtc "$WORK/reg.out" | tr -d '\r')" != "$first_run" ] || fail "LastRunUtc was not renewed"
wine_tool reg query "$devices" >"$WORK/devices.out" || fail "reg query $devices"
[ "$(grep -c '^HKEY.*Devices[\\]' "$WORK/devices.out")" = 1 ] || fail "not one key: $(cat "$WORK/devices.out")"
sc_stop "$query_exe" "after the current run"
wait_until 30 has_record "$log" "service install failed." || fail "the process did not finish its records"
! grep -q "device record not written" "$log" || fail "a record was not written: $(records "$log" | grep registry)"

# ---- 3: no usable package: the run answers so, the device's key stays ---------
mv "$dir/orvo-vantorz48-1.2.0.dfu" "$WORK/"
start_until_record "$log" "initUpgradeInfo failed"
expect_answer "no package" "0x1 no usable package"
values Runtime 1.2.0 0x6 "up to date" | expect_values "no package"
sc_stop "$query_exe" "after the run without a package"
wait_until 30 has_record "$log" "service install failed." || fail "the process did not finish its records"
! grep -q "not written to the registry" "$log" || fail "not written: $(records "$log" | grep registry)"

# ---- 4: uninstall removes the records and the answer -------------------------
service_command "$dir/$SERVICE_NAME.exe" uninstall
! wine_tool reg query "$devices" >/dev/null 2>&1 || fail "the records outlived uninstall"
wine_tool reg query "$product" >"$WORK/product.out" || fail "uninstall removed more than the records"
! grep -q LastRun "$WORK/product.out" || fail "the run's answer outlived uninstall: $(cat "$WORK/product.out")"
wine_run "$WORK" "$present_exe" remove 51a0 SIM0001 || true
echo "PASS: inventory"
