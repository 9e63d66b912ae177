#!/usr/bin/env bash
# A listing pass of the real engine from a folder any user may change (mode
# 777): the tool is not started and the pass ends as when the tool cannot start; the same
# folder at mode 755 lists the device. Uses the shared Wine session.
#
# Usage: run_refusal.sh WORK_ROOT PREFIX ENGINE_HOST_EXE STAND_IN_TOOL_EXE
set -euo pipefail
root=$(realpath -m "$1")
export WINEPREFIX=$(realpath -m "$2")
engine_host=$(realpath "$3") tool=$(realpath "$4")
source "$(dirname "$0")/lib.sh"

WORK="$root/run_refusal"
rm -rf "$WORK"
folder="$WORK/installed"
mkdir -p "$folder"
cp "$engine_host" "$folder/engine_host.exe"
cp "$tool" "$folder/dfu-util.exe"
printf 'firmware' >"$folder/orvo-vantorz48-1.2.0.dfu"
# The stand-in tool prints what stand_in.cfg says: one run-time device.
printf '%s\n' print 'dfu-util 0.11 (stand-in)' \
    'Found Runtime: [7c3b:51a0] ver=0100, devnum=5, cfg=1, intf=0, path="1-1", alt=0, name="Z48", serial="SIM0001", active=1, fwversion=1.0.0' \
    >"$folder/stand_in.cfg"
listing='doCmd updev.mode 2 cmdline is "'"$(winpath "$folder")"'\dfu-util.exe" -l, sleep 3000'

pass() { # $1: label; runs one listing pass, its report in $WORK/$1.report
    wine "$folder/engine_host.exe" 1 </dev/null >"$WORK/$1.report" 2>>"$WORK/wine-stderr.log" ||
        fail "$1: engine_host failed"
    tr -d '\r' <"$WORK/$1.report" | sed -n 's/^record=[^|]*|[^|]*|[^|]*|//p' >"$WORK/$1.records"
}
has() { grep -qxF -- "$2" "$WORK/$1.records" || fail "$1: no \"$2\" in: $(cat "$WORK/$1.records")"; }

chmod 777 "$folder"
pass refused
has refused "$listing"
has refused "refused: Everyone may change $(winpath "$folder")"
# The pass ends there, as when the tool cannot start: no device (result 7).
[ "$(tail -n 1 "$WORK/refused.records")" = "refused: Everyone may change $(winpath "$folder")" ] ||
    fail "records after the refusal: $(cat "$WORK/refused.records")"
tr -d '\r' <"$WORK/refused.report" | grep -qx 'result=7' || fail "result: $(cat "$WORK/refused.report")"
[ "$(stat -c %a "$folder")" = 777 ] || fail "the folder's mode changed"

chmod 755 "$folder"
pass accepted
has accepted "$listing"
has accepted "curDev.version is 1.0.0 targetVersion is 1.2.0"
tr -d '\r' <"$WORK/accepted.report" | grep -qx 'result=2' || fail "result: $(cat "$WORK/accepted.report")"
! grep -q '^refused: ' "$WORK/accepted.records" || fail "refused a folder only its owner may change"
echo "PASS: run refusal"
