#!/usr/bin/env bash
# Listing passes of the real engine from a folder on the prefix's C: drive. A
# folder any user may change (mode 777), a library beside the tool that any
# user may change, or a folder that resolves to one below the system's
# temporary folder (a link into /tmp) ends the pass before anything in the
# folder is opened: the refusal is its only record and the result is 7, as
# when the tool cannot start. The same folder at mode 755 lists the device.
# Uses the shared Wine session.
#
# Usage: run_refusal.sh WORK_ROOT PREFIX ENGINE_HOST_EXE STAND_IN_TOOL_EXE
set -euo pipefail
engine_host=$(realpath "$3") tool=$(realpath "$4")
source "$(dirname "$0")/lib.sh"
begin_work run_refusal "$1" "$2"
folder=$(prefix_folder "z48 refusal/installed")
# Fills a folder as an installation: the engine, the stand-in tool printing
# one run-time device, one package.
install_into() { # $1: the folder
    cp "$engine_host" "$1/engine_host.exe"
    cp "$tool" "$1/dfu-util.exe"
    write_package "$1/orvo-vantorz48-1.2.0.dfu" 1.2.0
    printf '%s\n' print 'dfu-util 0.11 (stand-in)' \
        'Found Runtime: [7c3b:51a0] ver=0100, devnum=5, cfg=1, intf=0, path="1-1", alt=0, name="Z48", serial="SIM0001", active=1, fwversion=1.0.0' \
        >"$1/stand_in.cfg"
}
install_into "$folder"

pass() { # $1: label, $2: the folder; runs one listing pass, its report in $WORK/$1.report
    wine "$2/engine_host.exe" 1 </dev/null >"$WORK/$1.report" 2>>"$WORK/wine-stderr.log" ||
        fail "$1: engine_host failed"
    tr -d '\r' <"$WORK/$1.report" | sed -n 's/^record=[^|]*|[^|]*|[^|]*|//p' >"$WORK/$1.records"
}
has() { grep -qxF -- "$2" "$WORK/$1.records" || fail "$1: no \"$2\" in: $(cat "$WORK/$1.records")"; }
# The pass wrote the refusal and nothing else, and ended without a device.
refused_only() { # $1: label, $2: the refusal
    [ "$(cat "$WORK/$1.records")" = "$2" ] || fail "$1: records: $(cat "$WORK/$1.records")"
    tr -d '\r' <"$WORK/$1.report" | grep -qx 'result=7' || fail "$1: result: $(cat "$WORK/$1.report")"
}

chmod 777 "$folder"
pass refused "$folder"
refused_only refused "refused: Everyone may change $(winpath "$folder")"
[ "$(stat -c %a "$folder")" = 777 ] || fail "the folder's mode changed"

chmod 755 "$folder"
pass accepted "$folder"
has accepted "doCmd updev.mode 2 cmdline is \"$(winpath "$folder")\\dfu-util.exe\" -l, sleep 3000"
has accepted "curDev.version is 1.0.0 targetVersion is 1.2.0"
tr -d '\r' <"$WORK/accepted.report" | grep -qx 'result=2' || fail "result: $(cat "$WORK/accepted.report")"
! grep -q '^refused: ' "$WORK/accepted.records" || fail "refused a folder only its owner may change"

# A library the tool would load, open to every user: the run stops.
printf 'library' >"$folder/libusb-1.0.dll"
chmod 777 "$folder/libusb-1.0.dll"
pass library "$folder"
refused_only library "refused: Everyone may change $(winpath "$folder/libusb-1.0.dll")"
chmod 755 "$folder/libusb-1.0.dll"
pass library-fixed "$folder"
has library-fixed "curDev.version is 1.0.0 targetVersion is 1.2.0"

# A folder on C: that is a link to one below /tmp: checked where it leads.
target=$(mktemp -d /tmp/z48-refusal.XXXXXX)
trap 'rm -rf "$target"' EXIT
chmod 755 "$target"
install_into "$target"
link="$WINEPREFIX/drive_c/z48 refusal/linked"
ln -sfn "$target" "$link"
pass linked "$link"
refused_only linked "refused: Everyone may change Z:\\tmp"
echo "PASS: run refusal"
