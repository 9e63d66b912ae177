#!/usr/bin/env bash
# The MSI under Wine: a folder any user may change refused (no service entry);
# a custom action whose call fails naming the call and its error code in the
# log; install, the service entry (its preshutdown time and description too) and
# the event sources, the service running; an upgrade refused while the
# installed folder is open to every user (the old version stays installed and
# running: the immediate check before RemoveExistingProducts); an upgrade in
# place to the next version; uninstall, with nothing the package made left
# behind (the entry already gone as msiexec returns, the devices' records
# included) and what an administrator added kept. Then a folder chosen with
# INSTALLFOLDER: named in Add/Remove Programs (InstallLocation, which offers no
# repair), kept by a package of the same version built again (which replaces
# the installed product instead of registering a second one), by the guide's
# reinstall of the Service feature (the executable and the registry values
# put back) and by an upgrade that name no folder (the upgrade with no folder
# remembered: it finds the installed service's). The package's tables are
# checked by packaging/check_msi_tables.sh. Runs its own Wine session in its
# own prefix.
#
# Usage: msi.sh WORK_ROOT PREFIX MSI SERVICE_EXE NEXT_MSI NEXT_SERVICE_EXE QUERY_EXE SIM_EXE PRESENT_EXE AGAIN_MSI
#               MISMATCH_MSI
#   SERVICE_EXE and NEXT_SERVICE_EXE are the executables each package holds;
#   SIM_EXE the simulated DFU tool, PRESENT_EXE the program that makes a device
#   present in the session; AGAIN_MSI a package of MSI's version and
#   executable, built again (another product code); MISMATCH_MSI a package
#   whose service entry has another name than the one its executable
#   configures.
set -euo pipefail
msi=$(realpath "$3") service_exe=$(realpath "$4")
next_msi=$(realpath "$5") next_service_exe=$(realpath "$6") query_exe=$(realpath "$7")
sim_exe=$(realpath "$8") present_exe=$(realpath "$9") again_msi=$(realpath "${10}")
mismatch_msi=$(realpath "${11}")
source "$(dirname "$0")/lib.sh"
begin_work msi "$1" "$2"

boot_session "$WORK/services.log"
folder="$WINEPREFIX/drive_c/Program Files/Orvo/Z48 Update"
# A run that failed part-way may have left either version installed here, and
# what it added to the folder.
for package in "$next_msi" "$again_msi" "$msi" "$mismatch_msi"; do
    wine msiexec /x "$(winpath "$package")" /qn </dev/null >>"$WORK/msiexec.log" 2>&1 || true
done
remove_leftover_service "$WORK/services.log"
rm -rf "$folder"
installed_exe="$folder/$SERVICE_NAME.exe"
winexe=$(winpath "$installed_exe")

# The entry's expected path, quoted, as an extended regular expression.
quoted_pattern() { printf '"%s"' "$winexe" | sed 's/[][\\.^$*+?(){}|]/\\&/g'; }
# An install the folder rule refuses: msiexec fails, its log says why.
msiexec_refused() { # $1: label, $2: the package, $3: the refusal; more msiexec arguments follow
    local label=$1 package=$2 refusal=$3 status=0
    shift 3
    wine msiexec /i "$(winpath "$package")" "$@" /qn /l*v "$(winpath "$WORK/$label.log")" </dev/null \
        >>"$WORK/msiexec.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "$label: msiexec succeeded"
    iconv -f UTF-16LE -t UTF-8 "$WORK/$label.log" 2>/dev/null | grep -qF -- "$refusal" ||
        grep -qF -- "$refusal" "$WORK/$label.log" || fail "$label: no \"$refusal\" in the log (exit $status)"
}
# The entry as `install` makes it, the service running, both sources registered.
check_installed() { # $1: the executable the package holds
    wait_until 30 state_is "$query_exe" 4 || fail "not running: $(query "$query_exe")"
    query "$query_exe" | grep -qE "^state=4 accepted=0x141 pid=[0-9]+ start=2 error=3 path=$(quoted_pattern)\$" ||
        fail "entry: $(query "$query_exe")"
    entry_settings_set "$query_exe" "the MSI's entry"
    cmp -s "$1" "$installed_exe" || fail "the installed executable is not the package's"
    sources_registered "$WORK" "$winexe"
}

# The package's tables are checked by packaging/check_msi_tables.sh (the
# msi_tables test); here, what Wine's msiexec does with them.

# A folder every user may change (mode 777) as the install folder: refused
# before any service entry is made.
open_folder="$WINEPREFIX/drive_c/Open Z48"
rm -rf "$open_folder" && mkdir -p "$open_folder" && chmod 777 "$open_folder"
msiexec_refused open-folder "$msi" "refused: Everyone may change C:\\Open Z48" "INSTALLFOLDER=C:\\Open Z48\\"
query "$query_exe" | grep -qx absent || fail "a refused install left an entry: $(query "$query_exe")"
rm -rf "$open_folder"

# A custom action that fails writes the call that failed and its error code to
# the log: this package's entry has another name, so ConfigureService finds
# no entry of the service's name (1060: no such service). The install rolls back.
msiexec_refused mismatch "$mismatch_msi" "ConfigureService: OpenServiceW failed with error code 1060"
query "$query_exe" | grep -qx absent || fail "a failed install left an entry: $(query "$query_exe")"
[ ! -e "$folder/${SERVICE_NAME}Mismatch.exe" ] || fail "a failed install left its executable"

msiexec /i "$msi"
check_installed "$service_exe"
# The same package again (a repair): its actions still find the executable's
# path, so it succeeds and the entry stays as it was.
msiexec /i "$msi"
check_installed "$service_exe"
pid=$(query "$query_exe" | sed -n 's/.* pid=\([0-9]*\) .*/\1/p')

# An administrator adds the DFU tool and a firmware package to the folder; a
# device (simulated) is connected with older firmware.
cp "$sim_exe" "$folder/dfu-util.exe"
write_package "$folder/orvo-vantorz48-1.2.0.dfu" 1.2.0
printf 'mode=runtime\nversion=1.0.0\nserial=SIM0001\ncfg=1\npid=51a0\npresent=yes\nworkdelay=2000\n' \
    >"$folder/dfu-sim-state.txt"
for other in 51a1 51a2; do wine_run "$WORK" "$present_exe" remove "$other" SIM0001 || true; done
wine_run "$WORK" "$present_exe" add 51a0 SIM0001 || fail "the device could not be made present"

# ---- A whole update by the installed service: each start serves the device
# present at start. The first detaches it, the next downloads (stopped in the
# pause while the device is written: the flash completes), the last finds it
# current.
log="$WORK/services.log"
sc_stop "$query_exe" "the installed service"
start_until_record "$log" "enter doDevDetach "
wait_until 30 sim_state_is "$folder" mode dfu || fail "the device was not detached"
stop_during "$query_exe" "$log" "detach"
start_until_record "$log" "doCmd enter sleep"
stop_during "$query_exe" "$log" "download pause"
wait_until 60 sim_state_is "$folder" version 1.2.0 || fail "the device was not updated"
start_until_record "$log" "return for latest build!"
pid=$(query "$query_exe" | sed -n 's/.* pid=\([0-9]*\) .*/\1/p')
# The run's record in the registry, which the uninstall removes.
devices='HKLM\SOFTWARE\Orvo\Z48 Update\Devices'
current_record() { wine_tool reg query "$devices\SIM0001" /v LastResult | tr -d '\r' | grep -q 'REG_DWORD *0x6$'; }
wait_until 30 current_record || fail "no record of the current device"

# While the installed folder is open to every user, the upgrade is refused
# before the installed version is touched: it stays installed and running.
chmod 777 "$folder"
msiexec_refused refused-upgrade "$next_msi" "refused: Everyone may change $(winpath "$folder")"
check_installed "$service_exe"
[ "$(query "$query_exe" | sed -n 's/.* pid=\([0-9]*\) .*/\1/p')" = "$pid" ] ||
    fail "the refused upgrade restarted the service"
chmod 755 "$folder"

# The next version upgrades in place: stopped, replaced, started again.
msiexec /i "$next_msi"
check_installed "$next_service_exe"
[ "$(query "$query_exe" | sed -n 's/.* pid=\([0-9]*\) .*/\1/p')" != "$pid" ] || fail "the service was not restarted"
{ [ -f "$folder/dfu-util.exe" ] && [ -f "$folder/orvo-vantorz48-1.2.0.dfu" ]; } || fail "the upgrade removed added files"

msiexec /x "$next_msi"
# The entry is gone as msiexec returns: the stopped service's process ended
# before DeleteServices, so it never made the entry again.
absent() { query "$query_exe" | grep -qx absent; }
absent || fail "entry left: $(query "$query_exe")"
sources_absent "key left"
! wine_tool reg query "$devices" >/dev/null 2>&1 || fail "the devices' records outlived the uninstall"
[ ! -e "$installed_exe" ] || fail "the executable was left"
# A stop never ends a tool, so a listing the last service started may still
# run for a moment; the simulated tool's lock goes when it ends.
wait_until 30 test ! -e "$folder/dfu-sim-busy.lock" || fail "a tool still runs after the uninstall"
# Only what the administrator added stays.
left=$(find "$folder" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')
[ "$left" = "dfu-sim-commands.log dfu-sim-state.txt dfu-util.exe orvo-vantorz48-1.2.0.dfu " ] ||
    fail "folder after uninstall: $left"
wine_run "$WORK" "$present_exe" remove 51a0 SIM0001 || true

# ---- A folder an administrator chooses with INSTALLFOLDER is remembered.
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# The products registered under this package's name, one line each.
products() {
    wine_tool reg query "$uninstall_key" /s >"$WORK/uninstall.out" || true
    tr -d '\r' <"$WORK/uninstall.out" | grep -cE '^ +DisplayName +REG_SZ +Orvo Z48 Update$' || true
}
remembered() {
    wine_tool reg query 'HKLM\SOFTWARE\Orvo\Z48 Update' /v InstallFolder >"$WORK/remembered.out" || true
    tr -d '\r' <"$WORK/remembered.out" | sed -n 's/^ *InstallFolder *REG_SZ *//p'
}
default_folder=$folder
folder=$(prefix_folder "Fleet/Z48 Update")
installed_exe="$folder/$SERVICE_NAME.exe"
winexe=$(winpath "$installed_exe")
msiexec /i "$msi" "INSTALLFOLDER=$(winpath "$folder")\\"
check_installed "$service_exe"
[ "$(remembered)" = "$(winpath "$folder")\\" ] || fail "remembered folder: $(cat "$WORK/remembered.out")"
[ "$(products)" = 1 ] || fail "products after the install: $(products)"
uninstall_value() { tr -d '\r' <"$WORK/uninstall.out" | grep -qE "^ +$1 +$2 +$3\$"; } # $1: name, $2: type, $3: data
uninstall_value NoModify REG_DWORD 0x1 || fail "Add/Remove Programs offers Modify"
uninstall_value NoRepair REG_DWORD 0x1 || fail "Add/Remove Programs offers a repair"
uninstall_value InstallLocation REG_SZ "$(winpath "$folder" | sed 's/[][\\.^$*+?(){}|]/\\&/g')\\\\" ||
    fail "InstallLocation: $(grep InstallLocation "$WORK/uninstall.out")"
# The same version built again (new firmware, say) replaces the installed
# product, in the remembered folder: one product owns the service.
msiexec /i "$again_msi"
check_installed "$service_exe"
[ "$(products)" = 1 ] || fail "products after the same version again: $(products)"
# The guide's reinstall of the Service feature, naming no folder, puts back
# the executable and the registry values in the chosen folder (the firmware
# package, in a feature of its own, is never put back).
rm -f "$installed_exe"
wine_tool reg delete "$application\\$ENGINE_SOURCE_NAME" /f >/dev/null || fail "the source could not be deleted"
msiexec /i "$again_msi" REINSTALL=Service REINSTALLMODE=amus
check_installed "$service_exe"
# The next version, named no folder, upgrades where the service is even when
# no folder is remembered (as after a version that kept none), and remembers it.
wine_tool reg delete 'HKLM\SOFTWARE\Orvo\Z48 Update' /v InstallFolder /f >/dev/null ||
    fail "the remembered folder could not be deleted"
[ -z "$(remembered)" ] || fail "the remembered folder stays: $(remembered)"
msiexec /i "$next_msi"
check_installed "$next_service_exe"
[ "$(products)" = 1 ] || fail "products after the upgrade: $(products)"
[ ! -e "$default_folder/$SERVICE_NAME.exe" ] || fail "the upgrade installed into $(winpath "$default_folder")"
[ "$(remembered)" = "$(winpath "$folder")\\" ] || fail "remembered after the upgrade: $(cat "$WORK/remembered.out")"
msiexec /x "$next_msi"
absent || fail "entry left: $(query "$query_exe")"
[ ! -e "$installed_exe" ] || fail "the executable was left in the chosen folder"
[ -z "$(remembered)" ] || fail "the remembered folder was left: $(remembered)"
[ "$(products)" = 0 ] || fail "products after the uninstall: $(products)"
echo "PASS: msi"
