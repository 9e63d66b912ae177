#!/usr/bin/env bash
# Writes records through the real ReportEventW and checks what reached it.
# Wine keeps no event log: it traces each call on its debug channels, on the
# Unix standard error that a child shares with its parent rather than on the
# child's Windows standard error, so the check runs from here and not from a
# test program. Each case starts report_event_child with the channels on and
# reads the records back with the parser the end-to-end scenarios use: type,
# category (always 0) and ID, and the text, which the channel escapes (\" and
# \\ are read back, other characters beyond ASCII stay as \XXXX).
# Usage: event_log_trace.sh WINE-RUN PREFIX REPORT-EVENT-CHILD
set -uo pipefail
run=$1 prefix=$2 child=$3
# shellcheck source=../../scripts/wine_lib.sh
source "$(dirname "$0")/../../scripts/wine_lib.sh"
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
failures=0

# check SOURCE TYPE ID TEXT [TRACED-TEXT]: TRACED-TEXT when it reads otherwise.
check() {
    local status=0 found wanted
    WINEDEBUG=$RECORD_CHANNELS "$run" "$prefix" "$child" "$1" "$2" "$3" "$4" </dev/null >/dev/null 2>"$log" ||
        status=$?
    found=$(records "$log" categories)
    wanted=$(printf '0\t%s\t%s\t%s' "$2" "$3" "${5:-$4}")
    if [ "$status" -ne 0 ] || [ "$found" != "$wanted" ]; then
        printf 'FAILED: %s %s %s "%s" (exit %s)\n' "$1" "$2" "$3" "$4" "$status"
        printf '  expected: %s\n  found:    %s\n' "$wanted" "$found"
        sed 's/^/  log: /' "$log"
        failures=$((failures + 1))
    else
        printf 'ok: %s %s\n' "$1" "${found//$'\t'/ }"
    fi
}

check Z48UpgradeProcess 4 21 "enter initDfuDevList"
check OrvoZ48WindowsUpdateService 1 1 "CreateProcess failed, error code is 2"
check Z48UpgradeProcess 2 4096 'cmdline is "C:\a b\dfu-util.exe" -l'
check Z48UpgradeProcess 4 22 "caf$(printf '\303\251') 100%" 'caf\00e9 100%'
exit $((failures > 0))
