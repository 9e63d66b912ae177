#!/usr/bin/env bash
# The installed service restarted in the middle of a download, as an upgrade
# restarts it: a device present in DFU mode, the download running, `sc stop`
# and at once `sc start`. The new process finds the device present, but waits
# for the dfu-util.exe the old one left running: no second tool touches the
# device while the first writes it, and the device ends at the new version.
# Runs its own Wine session in its own prefix.
#
# Usage: restart.sh WORK_ROOT PREFIX SERVICE_EXE QUERY_EXE SIM_EXE PRESENT_EXE
set -euo pipefail
service_exe=$(realpath "$3") query_exe=$(realpath "$4") sim_exe=$(realpath "$5") present_exe=$(realpath "$6")
source "$(dirname "$0")/lib.sh"
begin_work restart "$1" "$2"
log="$WORK/services.log"
# A folder on the prefix's own C: drive, which only its owner may change. An
# entry an earlier run left behind starts at boot: without its folder it
# cannot start a tool.
rm -rf "$WINEPREFIX/drive_c/Z48 restart"
boot_session "$log"
remove_leftover_service "$log"
dir=$(prefix_folder "Z48 restart")
cp "$service_exe" "$dir/$SERVICE_NAME.exe"
cp "$sim_exe" "$dir/dfu-util.exe"
write_package "$dir/orvo-vantorz48-1.2.0.dfu" 1.2.0
# The download works on the device for 15 s: the restart falls inside it.
printf 'mode=dfu\nversion=1.0.0\nserial=SIM0001\ncfg=1\npid=51a0\npresent=yes\nprogress=4096\nworkdelay=15000\n' \
    >"$dir/dfu-sim-state.txt"
tool="\"C:\\Z48 restart\\dfu-util.exe\""

for pid in 51a0 51a2; do wine_run "$WORK" "$present_exe" remove "$pid" SIM0001 || true; done
wine_run "$WORK" "$present_exe" add 51a1 SIM0001 || fail "the device could not be made present"
service_command "$dir/$SERVICE_NAME.exe" install

downloads() { grep -c -- '^cmd=.* -D ' "$dir/dfu-sim-commands.log" || true; }
download_started() { [ "$(downloads)" -ge 1 ]; }
start_until_record "$log" "doCmd enter sleep"
wait_until 30 download_started || fail "no download started"
sc_stop "$query_exe" "the restart"
sim_state_is "$dir" version 1.0.0 || fail "the download ended before the restart: the test proves nothing"
start_until_record "$log" "return for latest build!"

# The new process waited for the old download, then found the device current.
records "$log" | awk -F'\t' '$2 >= 21' | cut -f3- >"$WORK/engine.txt"
waited=$(sed -n 's/^wait for dfu-util.exe (process \([0-9]*\)) to finish\.$/\1/p' "$WORK/engine.txt")
[ -n "$waited" ] || fail "no wait for the running download: $(cat "$WORK/engine.txt")"
printf '%s\n' "enter initDfuDevList" "get targetVersion is 1.2.0!" "doCmd updev.mode 2 cmdline is $tool -l, sleep 3000" \
    "wait for dfu-util.exe (process $waited) to finish." "dfu-util.exe (process $waited) finished." \
    "curDev.version is 1.2.0 targetVersion is 1.2.0" "The device is running same or newer version" \
    "enter doUpgrade" "return for latest build!" >"$WORK/engine.wanted"
diff -u "$WORK/engine.wanted" "$WORK/engine.txt" >&2 || fail "the new process's records"

! grep -q '^overlap=' "$dir/dfu-sim-commands.log" || fail "a second dfu-util.exe ran while the download wrote the device"
[ "$(downloads)" = 1 ] || fail "more than one download"
sim_state_is "$dir" version 1.2.0 || fail "the device was not updated: $(tr '\n' ' ' <"$dir/dfu-sim-state.txt")"
sim_state_is "$dir" mode runtime || fail "the device did not come back in run-time mode"

wine sc.exe stop "$SERVICE_NAME" </dev/null >/dev/null 2>&1 || true
wait_until 30 state_is "$query_exe" 1 || fail "not stopped at the end: $(query "$query_exe")"
service_command "$dir/$SERVICE_NAME.exe" uninstall
wine_run "$WORK" "$present_exe" remove 51a0 SIM0001 || true
echo "PASS: restart"
