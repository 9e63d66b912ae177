#!/usr/bin/env bash
# An uninstall that fails after the devices' records are removed, under Wine,
# whose msiexec rolls an uninstall back (the files, the entry made again from
# the tables, the service started) and runs rollback and commit actions:
#   - a package without the rollback actions (as those made before them):
#     the records are lost, and the entry comes back from the tables alone,
#     its path unquoted and without the preshutdown time ConfigureService set;
#   - this package: the records come back as they were (every value, every
#     type), the copy kept aside is gone, and the entry has its quoted path,
#     preshutdown time and description back and runs;
#   - then an uninstall that succeeds: the commit drops the copy, and nothing
#     of the product is left in the registry.
# The package's action that fails (FailHere, see msi_variant.sh) runs only
# when FAILUNINSTALL is set. Runs its own Wine session in its own prefix.
#
# Usage: msi_rollback.sh WORK_ROOT PREFIX FAIL_MSI FAIL_PLAIN_MSI QUERY_EXE
set -euo pipefail
fail_msi=$(realpath "$3") plain_msi=$(realpath "$4") query_exe=$(realpath "$5")
source "$(dirname "$0")/lib.sh"
begin_work msi-rollback "$1" "$2"

boot_session "$WORK/services.log"
for package in "$fail_msi" "$plain_msi"; do
    wine msiexec /x "$(winpath "$package")" /qn </dev/null >>"$WORK/msiexec.log" 2>&1 || true
done
remove_leftover_service "$WORK/services.log"
folder="$WINEPREFIX/drive_c/Program Files/Orvo/Z48 Update"
rm -rf "$folder"
winexe=$(winpath "$folder/$SERVICE_NAME.exe")

product='HKLM\SOFTWARE\Orvo\Z48 Update'
devices="$product\\Devices"
copy="$product\\Removal backup"
# The records a run leaves (the devices' and the last run's answer), and values of every type an administrator's tool
# might add (Wine's `reg query` cannot print a REG_QWORD: they are compared as
# `reg export` writes them).
write_records() {
    local device=$devices\\SIM0001 name type data
    while read -r name type data; do
        wine_tool reg add "$device" /v "$name" /t "$type" /d "$data" /f >/dev/null || fail "reg add $device $name"
    done <<'VALUES'
Firmware REG_SZ 1.2.0
LastResult REG_DWORD 6
Names REG_MULTI_SZ a\0b
Raw REG_BINARY 0a0b0c
Big REG_QWORD 0x123456789
VALUES
    wine_tool reg add "$devices\\SIM0002" /v Firmware /d 1.0.0 /f >/dev/null || fail "reg add SIM0002"
    # The last run's answer, beside the folder the MSI keeps.
    while read -r name type data; do
        wine_tool reg add "$product" /v "$name" /t "$type" /d "$data" /f >/dev/null || fail "reg add $product $name"
    done <<'VALUES'
LastRunUtc REG_SZ 2026-01-02T03:04:05Z
LastRunResult REG_DWORD 0
LastRunResultText REG_SZ the device runs the newest firmware
VALUES
}
# The product's key as `reg export` writes it (UTF-16), as text; empty when it is missing.
exported() { # $1: the file
    rm -f "$WORK/export.reg"
    wine_tool reg export "$product" "$(winpath "$WORK/export.reg")" /y >/dev/null 2>&1 || true
    if [ -f "$WORK/export.reg" ]; then iconv -f UTF-16LE -t UTF-8 "$WORK/export.reg" | tr -d '\r' >"$1"; else : >"$1"; fi
}
key_exists() { wine_tool reg query "$1" >/dev/null 2>&1; }
running() { state_is "$query_exe" 4; }
# The last msiexec log's steps from its script's pass on (from the last InstallInitialize).
script_steps() {
    msiexec_steps | awk '/^InstallFinalize\.$/ { start = NR } { line[NR] = $0 }
        END { for (i = start; i <= NR; i++) print line[i] }'
}
failed_uninstall() { # $1: the package
    msiexec /i "$1"
    wait_until 30 running || fail "$(basename "$1"): not running: $(query "$query_exe")"
    write_records
    exported "$WORK/before.txt"
    if ! grep -q 'SIM0001' "$WORK/before.txt" || ! grep -q 'LastRunResultText' "$WORK/before.txt"; then
        fail "no records to keep: $(cat "$WORK/before.txt")"
    fi
    msiexec_fails /x "$1" FAILUNINSTALL=1
    script_steps >"$WORK/steps"
    if ! grep -qx 'RemoveDeviceRecords.' "$WORK/steps" || ! grep -qx 'FailHere.' "$WORK/steps"; then
        fail "the uninstall did not fail after removing the records: $(cat "$WORK/steps")"
    fi
}

# ---- Without the rollback actions: what a failed uninstall did before.
failed_uninstall "$plain_msi"
! key_exists "$devices" || fail "without RestoreDeviceRecords the records came back: the proof proves nothing"
! wine_tool reg query "$product" /v LastRunResultText >/dev/null 2>&1 ||
    fail "without RestoreDeviceRecords the last run's answer came back"
wait_until 30 running || fail "Wine's rollback did not start the service again: $(query "$query_exe")"
query "$query_exe" | grep -qE "path=${winexe//\\/\\\\}\$" ||
    fail "without RestoreInstalledService the path is not the tables' unquoted one: $(query "$query_exe")"
[ "$(preshutdown "$query_exe")" != preshutdown=260000 ] || fail "the tables alone gave the preshutdown time"
echo "without the rollback actions: records lost, entry $(query "$query_exe" | sed 's/.* path=/path=/'), $(preshutdown "$query_exe")"
msiexec /x "$plain_msi"
wine_tool reg delete "$product" /f >/dev/null 2>&1 || true

# ---- This package: the records and the entry as they were.
failed_uninstall "$fail_msi"
exported "$WORK/after.txt"
diff -u "$WORK/before.txt" "$WORK/after.txt" >&2 || fail "the rolled back uninstall changed the records"
! key_exists "$copy" || fail "the copy outlived the rollback"
grep -qx "RestoreDeviceRecords." "$WORK/steps" || fail "RestoreDeviceRecords did not run: $(cat "$WORK/steps")"
grep -qxF "RestoreInstalledService: the entry has its path back: \"$winexe\"" "$WORK/steps" ||
    fail "RestoreInstalledService: $(grep RestoreInstalledService "$WORK/steps")"
wait_until 30 running || fail "not running after the rollback: $(query "$query_exe")"
query "$query_exe" | grep -qE "^state=4 accepted=0x141 pid=[0-9]+ start=2 error=3 path=\"${winexe//\\/\\\\}\"\$" ||
    fail "the entry after the rollback: $(query "$query_exe")"
entry_settings_set "$query_exe" "after the rollback"

# ---- The uninstall that succeeds: the commit drops the copy, nothing is left.
msiexec /x "$fail_msi"
msiexec_steps | grep -qx 'DropDeviceRecordsCopy.' || fail "the commit did not run"
! key_exists 'HKLM\SOFTWARE\Orvo' || fail "left in the registry: $(wine_tool reg query 'HKLM\SOFTWARE\Orvo' /s)"
query "$query_exe" | grep -qx absent || fail "entry left: $(query "$query_exe")"
echo "PASS: msi rollback"
