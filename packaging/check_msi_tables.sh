#!/usr/bin/env bash
# Checks an MSI built by build_msi.sh against the rules a packager applies to
# its tables (read with msiinfo export), so what wixl or a table edit gets
# wrong is found before a package leaves the build:
#   - every GUID in upper case, the upgrade code the same in Property and Upgrade;
#   - custom action types: the no-impersonate bit only on actions in the script
#     (ICE68), every one of ours there carrying it (they change the SCM and
#     HKLM), the rollback and commit actions typed as such;
#   - the service entry: own process, automatic start, error control critical
#     with the vital bit, LocalSystem, a description; stopped on install and
#     uninstall, started on install, removed on uninstall;
#   - the preshutdown time and the recovery actions in MsiServiceConfig and
#     MsiServiceConfigFailureActions, applied between InstallServices and
#     StartServices;
#   - ARPINSTALLLOCATION set once the folders are resolved; no repair and no
#     modify in Add/Remove Programs; a firmware package in a feature of its own;
#   - the sequence: the old version removed inside the transaction, after the
#     service is stopped and its process has ended, with the action that
#     brings the old entry back on a rollback before both; on uninstall, the
#     process's end between StopServices and DeleteServices, and the devices'
#     records' copy, removal and commit after the entry is gone;
#   - the same version upgraded, a newer one refused; the executable's version.
# Prints every finding and fails when there is one.
#
# Usage: check_msi_tables.sh MSI...   (SERVICE_NAME in the environment, as names.sh exports it)
set -euo pipefail
: "${SERVICE_NAME:?source names.sh of the build folder first}"
[ $# -ge 1 ] || { echo "usage: $0 MSI..." >&2 && exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings=0
finding() {
    echo "$msi: $*" >&2
    findings=$((findings + 1))
}

# The rows of a table, tab-separated, without its three header lines.
rows() { msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4; }
# The value of a column (counted from 1) of the row whose first column is KEY.
cell() { # $1: table, $2: key, $3: column
    awk -F'\t' -v key="$2" -v column="$3" '$1 == key { print $column }' "$work/$1"
}
property() { cell Property "$1" 2; }
at() { cell InstallExecuteSequence "$1" 3; }
type_of() { cell CustomAction "$1" 2; }
condition_of() { cell InstallExecuteSequence "$1" 2; }
# The actions named, in this order in the execute sequence.
in_order() {
    while [ $# -ge 2 ]; do
        if [ -z "$(at "$1")" ] || [ -z "$(at "$2")" ]; then
            finding "the sequence lacks $1 or $2"
        elif [ "$(at "$1")" -ge "$(at "$2")" ]; then
            finding "$1 ($(at "$1")) is not before $2 ($(at "$2"))"
        fi
        shift
    done
}
# The custom action is typed as KIND (immediate, deferred, rollback, commit).
typed() { # $1: action, $2: kind
    local type
    type=$(type_of "$1")
    [ -n "$type" ] || { finding "no custom action $1" && return; }
    local wanted
    case $2 in
    immediate) wanted=0 ;;
    deferred) wanted=$((0x400)) ;;
    rollback) wanted=$((0x500)) ;;
    commit) wanted=$((0x600)) ;;
    esac
    [ $((type & 0x700)) -eq "$wanted" ] || finding "$1 (type $type) is not a $2 action"
}

check() {
    local table
    for table in Property Upgrade Component Feature FeatureComponents CustomAction InstallExecuteSequence \
        ServiceInstall ServiceControl File MsiServiceConfig MsiServiceConfigFailureActions; do
        rows "$table" >"$work/$table" 2>/dev/null || : >"$work/$table"
    done

    # GUIDs in upper case; one upgrade code.
    local guid
    while read -r guid; do
        [ "$guid" = "${guid^^}" ] || finding "a GUID in lower case: $guid"
    done < <(cat "$work/Property" "$work/Upgrade" "$work/Component" | grep -oE '\{[0-9A-Fa-f-]{36}\}' || true)
    local code
    code=$(property UpgradeCode)
    [ -n "$code" ] || finding "no UpgradeCode in Property"
    while read -r guid; do
        [ "$guid" = "$code" ] || finding "the Upgrade table's code $guid is not the UpgradeCode $code"
    done < <(cut -f1 "$work/Upgrade")

    # Custom action types (ICE68): the no-impersonate bit only in the script,
    # and every action of ours in the script runs as LocalSystem.
    local action type source
    while IFS=$'\t' read -r action type source _; do
        if [ $((type & 0x400)) -eq 0 ] && [ $((type & 0x800)) -ne 0 ]; then
            finding "$action (type $type): the no-impersonate bit on an action outside the script"
        fi
        if [ $((type & 0x3F)) -eq 51 ] && [ $((type & 0xC00)) -ne 0 ]; then
            finding "$action (type $type): a property-setting action (51) with in-script or no-impersonate bits"
        fi
        if [ "$source" = MsiActionsDll ] && [ $((type & 0x400)) -ne 0 ] && [ $((type & 0x800)) -eq 0 ]; then
            finding "$action (type $type): an action in the script that is impersonated"
        fi
    done <"$work/CustomAction"
    typed RememberInstalledService immediate
    typed RestoreInstalledService rollback
    typed EndServiceBeforeUpgrade deferred
    typed EndServiceBeforeDelete deferred
    typed RestoreDeviceRecords rollback
    typed RemoveDeviceRecords deferred
    typed DropDeviceRecordsCopy commit

    # The entry: own process (16), automatic start (2), critical (3) and vital
    # (0x8000), LocalSystem, a description that fits its column.
    local name start error_control account description
    name=$(cell ServiceInstall ServiceInstall 2)
    type=$(cell ServiceInstall ServiceInstall 4)
    start=$(cell ServiceInstall ServiceInstall 5)
    error_control=$(cell ServiceInstall ServiceInstall 6)
    account=$(cell ServiceInstall ServiceInstall 9)
    description=$(cell ServiceInstall ServiceInstall 13)
    [ "${name:-}" = "$SERVICE_NAME" ] || finding "ServiceInstall names ${name:-nothing}, not $SERVICE_NAME"
    if [ "${type:-}" != 16 ] || [ "${start:-}" != 2 ] || [ "${account:-}" != LocalSystem ]; then
        finding "ServiceInstall: type ${type:-}, start ${start:-}, account ${account:-}"
    fi
    [ "${error_control:-0}" -eq $((0x8000 | 3)) ] ||
        finding "ServiceInstall: error control ${error_control:-} is not critical (3) with the vital bit (0x8000)"
    if [ -z "${description:-}" ] || [ "${#description}" -gt 255 ]; then
        finding "ServiceInstall: the description is empty or longer than its column: ${description:-}"
    fi
    printf 'ServiceControl\t%s\t163\t\t1\tServiceComponent\n' "$SERVICE_NAME" | cmp -s - "$work/ServiceControl" ||
        finding "ServiceControl: $(cat "$work/ServiceControl")"
    # Preshutdown time (SERVICE_CONFIG_PRESHUTDOWN_INFO, 7) and recovery
    # actions, on install and reinstall (1 | 4).
    awk -F'\t' -v name="$SERVICE_NAME" '$2 == name && $3 == 5 && $4 == 7 && $5 ~ /^[1-9][0-9]*$/' \
        "$work/MsiServiceConfig" | grep -q . || finding "no preshutdown time in MsiServiceConfig"
    awk -F'\t' -v name="$SERVICE_NAME" '$2 == name && $3 == 5 && $4 > 0 && $7 != "" && $8 != ""' \
        "$work/MsiServiceConfigFailureActions" | grep -q . ||
        finding "no recovery actions in MsiServiceConfigFailureActions"
    in_order InstallServices MsiConfigureServices StartServices

    # Add/Remove Programs: the folder, no repair, no modify.
    if [ "$(type_of SetInstallLocation)" != 51 ] || [ "$(cell CustomAction SetInstallLocation 3)" != ARPINSTALLLOCATION ] ||
        [ "$(cell CustomAction SetInstallLocation 4)" != "[INSTALLFOLDER]" ]; then
        finding "ARPINSTALLLOCATION is not set to [INSTALLFOLDER] by a property-setting action"
    fi
    [ -z "$(condition_of SetInstallLocation)" ] || finding "SetInstallLocation runs only when $(condition_of SetInstallLocation)"
    in_order CostFinalize SetInstallLocation InstallValidate
    [ "$(property ARPNOREPAIR)" = 1 ] || finding "Add/Remove Programs offers a repair (no ARPNOREPAIR)"
    [ "$(property ARPNOMODIFY)" = 1 ] || finding "Add/Remove Programs offers Modify (no ARPNOMODIFY)"
    # A firmware package shipped is in a feature without the service's files:
    # reinstalling the Service feature never puts a package back.
    local service_feature firmware_feature
    service_feature=$(awk -F'\t' '$2 == "ServiceComponent" { print $1 }' "$work/FeatureComponents")
    firmware_feature=$(awk -F'\t' '$2 == "FirmwareComponent" { print $1 }' "$work/FeatureComponents")
    [ -z "$firmware_feature" ] || [ "$firmware_feature" != "$service_feature" ] ||
        finding "the firmware package is in the feature $service_feature with the service"

    # The sequence of an upgrade: the installed folder checked and the entry
    # read before the transaction; inside it, the rollback's restore first,
    # then the service stopped and its process ended, then the old version's
    # removal; the new files checked before the entry is made.
    in_order AppSearch UseRememberedFolder UseInstalledFolder CostFinalize
    in_order CheckExistingInstall RememberInstalledService InstallInitialize RestoreInstalledService \
        EndServiceBeforeUpgrade RemoveExistingProducts InstallFiles CheckInstallFolder InstallServices \
        ConfigureService StartServices
    [ "$(condition_of RestoreInstalledService)" = RestoreInstalledService ] ||
        finding "RestoreInstalledService runs when $(condition_of RestoreInstalledService), not when an entry was read"
    # An uninstall: stopped, its process ended, the entry deleted; the
    # records' copy, removal and commit after that; all for good only.
    in_order RestoreInstalledService StopServices EndServiceBeforeDelete DeleteServices RestoreDeviceRecords \
        RemoveDeviceRecords DropDeviceRecordsCopy RemoveRegistryValues RemoveFiles
    [ "$(condition_of EndServiceBeforeDelete)" = 'REMOVE~="ALL"' ] ||
        finding "EndServiceBeforeDelete runs when $(condition_of EndServiceBeforeDelete)"
    for action in RemoveDeviceRecordsData RestoreDeviceRecords RemoveDeviceRecords DropDeviceRecordsCopy; do
        [ "$(condition_of "$action")" = 'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE' ] ||
            finding "$action runs when $(condition_of "$action"), not on a removal for good only"
    done
    [ "$(cell CustomAction RemoveDeviceRecordsData 4)" = "[RollbackDisabled]" ] ||
        finding "RemoveDeviceRecords is not told whether rollback is disabled"

    # The same version upgrades (maximum inclusive, 0x200), a newer one is
    # detected and refused; the executable carries the product's version.
    local version
    version=$(property ProductVersion)
    printf '%s\t\t%s\t\t513\t\tWIX_UPGRADE_DETECTED\n%s\t%s\t\t\t2\t\tWIX_DOWNGRADE_DETECTED\n' \
        "$code" "$version" "$code" "$version" | sort | cmp -s - <(sort "$work/Upgrade") ||
        finding "Upgrade: $(cat "$work/Upgrade")"
    [ "$(cell File ServiceExe 5)" = "$version.0" ] || finding "the executable's File version: $(cell File ServiceExe 5)"
}

for msi in "$@"; do
    [ -f "$msi" ] || { echo "no MSI at $msi" >&2 && exit 2; }
    check
done
[ "$findings" -eq 0 ] || { echo "FAIL: $findings findings" >&2 && exit 1; }
echo "PASS: msi tables ($#)"
