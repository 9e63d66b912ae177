#!/usr/bin/env bash
# Builds the MSI of the update service with wixl from packaging/z48_update.wxs.
#   build_msi.sh OUT.msi VERSION SERVICE_EXE CUSTOM_ACTION_DLL [DFU_UTIL_EXE [FIRMWARE.dfu]]
# VERSION is major.minor.patch, the version of SERVICE_EXE; CUSTOM_ACTION_DLL is
# the built msi_actions.dll. A DFU tool and a firmware package given here are
# installed beside the executable and removed again on uninstall, like the
# executable. A firmware package that the service would pass over (see
# check_package.sh) is refused: no MSI is written. The system's names come from
# the environment, as the build's names.sh exports them (SERVICE_NAME,
# ENGINE_SOURCE_NAME, SERVICE_SOURCE_NAME). After wixl, the tables are edited
# with msibuild where wixl cannot write what the source says (packaging/
# check_msi_tables.sh checks the result).
set -euo pipefail
: "${SERVICE_NAME:?source names.sh of the build folder first}" "${ENGINE_SOURCE_NAME:?}" "${SERVICE_SOURCE_NAME:?}"
if [ $# -lt 4 ] || [ $# -gt 6 ]; then
    echo "usage: $0 OUT.msi VERSION SERVICE_EXE CUSTOM_ACTION_DLL [DFU_UTIL_EXE [FIRMWARE.dfu]]" >&2
    exit 2
fi
out=$(realpath -m "$1") version=$2
if [ $# -ge 6 ]; then
    case "$(basename "$6")" in *.dfu) ;; *) echo "a firmware package ends in .dfu: $6" >&2 && exit 2 ;; esac
    bash "$(dirname "$0")/check_package.sh" "$6"
fi
wxs=$(cd "$(dirname "$0")" && pwd)/z48_update.wxs
# wixl reads sources relative to where it runs: stage them in one folder.
stage="$out.stage"
rm -rf "$stage" && mkdir -p "$stage"
cp "$3" "$stage/$SERVICE_NAME.exe"
cp "$4" "$stage/msi_actions.dll"
defines=(-D "Version=$version" -D "ServiceExe=$SERVICE_NAME.exe" -D "ServiceName=$SERVICE_NAME"
    -D "EngineSourceName=$ENGINE_SOURCE_NAME" -D "ServiceSourceName=$SERVICE_SOURCE_NAME")
if [ $# -ge 5 ]; then
    cp "$5" "$stage/dfu-util.exe"
    defines+=(-D DfuUtil=dfu-util.exe)
fi
if [ $# -ge 6 ]; then
    firmware=$(basename "$6")
    cp "$6" "$stage/$firmware"
    defines+=(-D "Firmware=$firmware" -D "FirmwareName=$firmware")
fi
rm -f "$out"
# wixl 0.101 prints GLib notes for attributes it does not model; keep them in a log.
(cd "$stage" && wixl -a x64 "${defines[@]}" -o "$out" "$wxs") 2>"$stage/wixl.log" || {
    cat "$stage/wixl.log" >&2
    exit 1
}
# wixl 0.101 writes Type="expandable" registry values as plain strings: mark
# them REG_EXPAND_SZ the way the Registry table does, with a leading "#%".
msibuild "$out" -q "UPDATE \`Registry\` SET \`Value\` = '#%[#ServiceExe]' WHERE \`Name\` = 'EventMessageFile'"
# Nor does it give the executable its version in the File table: set it (the
# one in its version resource), and drop the hash kept for unversioned files.
msibuild "$out" -q "UPDATE \`File\` SET \`Version\` = '$version.0' WHERE \`File\` = 'ServiceExe'"
msibuild "$out" -q "DELETE FROM \`MsiFileHash\` WHERE \`File_\` = 'ServiceExe'"
# The same version upgrades too (WiX's AllowSameVersionUpgrades, which wixl
# lacks): the row that finds older versions to remove takes its own version
# (msidbUpgradeAttributesVersionMaxInclusive, 0x200); the row that detects a
# newer one already leaves it out. A package rebuilt with new firmware but the
# same version then replaces the installed one instead of registering a
# second product that owns the same service.
# Attributes is part of the table's key: the row is replaced, not updated.
upgrade_code=$(msiinfo export "$out" Upgrade | tr -d '\r' | awk -F'\t' '$7 == "WIX_UPGRADE_DETECTED" { print $1 }')
[ -n "$upgrade_code" ] || { echo "no upgrade row in $out" >&2 && exit 1; }
msibuild "$out" -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'"
msibuild "$out" -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('$upgrade_code', '$version', 513, 'WIX_UPGRADE_DETECTED')"
# The folder an administrator names and the one read back pass from an
# installer's interface into the elevated installation.
msibuild "$out" -q "UPDATE \`Property\` SET \`Value\` = 'INSTALLFOLDER;REMEMBEREDFOLDER;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED' WHERE \`Property\` = 'SecureCustomProperties'"

# The attribute of the source's element ELEMENT whose Id is ID (empty when it
# has none).
attribute() { # $1: element, $2: Id, $3: attribute
    xmllint --xpath "string(//*[local-name()='$1'][@Id='$2']/@$3)" "$wxs"
}
# wixl gives every custom action the no-impersonate bit, which only an action
# in the script may carry (ICE68), and writes rollback and commit actions as
# immediate ones: each gets the type its Execute and Impersonate ask for. The
# low byte (the kind of action and its return) is wixl's.
msiinfo export "$out" CustomAction | tr -d '\r' | tail -n +4 >"$stage/CustomAction.idt"
while IFS=$'\t' read -r action type _; do
    wanted=$((type & 0xFF))
    execute=$(attribute CustomAction "$action" Execute)
    case ${execute:-immediate} in
    immediate) ;;
    deferred) wanted=$((wanted | 0x400)) ;;
    rollback) wanted=$((wanted | 0x400 | 0x100)) ;;
    commit) wanted=$((wanted | 0x400 | 0x200)) ;;
    *) echo "custom action $action: Execute=\"$execute\" is not one this script knows" >&2 && exit 1 ;;
    esac
    if [ "$((wanted & 0x400))" -ne 0 ] && [ "$(attribute CustomAction "$action" Impersonate)" = no ]; then
        wanted=$((wanted | 0x800))
    fi
    [ "$wanted" -eq "$type" ] ||
        msibuild "$out" -q "UPDATE \`CustomAction\` SET \`Type\` = $wanted WHERE \`Action\` = '$action'"
done <"$stage/CustomAction.idt"
# Nor does it keep ServiceInstall's Vital: the entry that cannot be made fails
# the install (msidbServiceInstallErrorControlVital, 0x8000).
if [ "$(attribute ServiceInstall ServiceInstall Vital)" = yes ]; then
    error_control=$(msiinfo export "$out" ServiceInstall | tr -d '\r' | tail -n +4 | awk -F'\t' '$1 == "ServiceInstall" { print $6 }')
    msibuild "$out" -q "UPDATE \`ServiceInstall\` SET \`ErrorControl\` = $((error_control | 0x8000)) WHERE \`ServiceInstall\` = 'ServiceInstall'"
fi

# What the tables can hold of the entry's settings outside ServiceInstall (a
# version Windows Installer reinstalls from its tables on a rollback keeps
# them; ConfigureService sets the same): the preshutdown time (a download's
# 200 s and a minute, names/service_codes.h) and the recovery actions (a
# restart after a minute, twice, then none; counted again after a day,
# names/entry_settings.h). The native tests hold these values to the code's.
preshutdown_ms=260000
recovery_reset_seconds=86400
recovery_actions='1[~]1[~]0'
recovery_delays_ms='60000[~]60000[~]0'
config_events=5 # on install (1) and on reinstall (4)
msibuild "$out" -q "CREATE TABLE \`MsiServiceConfig\` (\`MsiServiceConfig\` CHAR(72) NOT NULL, \`Name\` CHAR(255) NOT NULL, \`Event\` SHORT NOT NULL, \`ConfigType\` LONG NOT NULL, \`Argument\` CHAR(0), \`Component_\` CHAR(72) NOT NULL PRIMARY KEY \`MsiServiceConfig\`)"
# ConfigType 7: SERVICE_CONFIG_PRESHUTDOWN_INFO, its time in milliseconds.
msibuild "$out" -q "INSERT INTO \`MsiServiceConfig\` (\`MsiServiceConfig\`, \`Name\`, \`Event\`, \`ConfigType\`, \`Argument\`, \`Component_\`) VALUES ('PreshutdownTime', '$SERVICE_NAME', $config_events, 7, '$preshutdown_ms', 'ServiceComponent')"
msibuild "$out" -q "CREATE TABLE \`MsiServiceConfigFailureActions\` (\`MsiServiceConfigFailureActions\` CHAR(72) NOT NULL, \`Name\` CHAR(255) NOT NULL, \`Event\` SHORT NOT NULL, \`ResetPeriod\` LONG, \`RebootMessage\` CHAR(255) LOCALIZABLE, \`Command\` CHAR(255) LOCALIZABLE, \`Actions\` CHAR(255), \`DelayActions\` CHAR(255), \`Component_\` CHAR(72) NOT NULL PRIMARY KEY \`MsiServiceConfigFailureActions\`)"
# No reboot message and no command (null: left as they are), as ConfigureService sets none.
msibuild "$out" -q "INSERT INTO \`MsiServiceConfigFailureActions\` (\`MsiServiceConfigFailureActions\`, \`Name\`, \`Event\`, \`ResetPeriod\`, \`Actions\`, \`DelayActions\`, \`Component_\`) VALUES ('RecoveryActions', '$SERVICE_NAME', $config_events, $recovery_reset_seconds, '$recovery_actions', '$recovery_delays_ms', 'ServiceComponent')"
# MsiConfigureServices applies both (Windows Installer 5.0, Windows 7 and
# later), after InstallServices and before StartServices; Wine passes it over.
msibuild "$out" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('MsiConfigureServices', 'VersionNT >= 600', 5820)"
rm -rf "$stage"
