#!/bin/sh
# Writes records through the real ReportEventW and checks what reached it.
# Wine keeps no event log: it traces each call on its debug channels, on the
# Unix standard error that a child shares with its parent rather than on the
# child's Windows standard error, so the check runs from here and not from a
# test program. Each case starts report_event_child with the channels on, then
# pairs the parameter line with the text line of the same pid:tid.
# The channel escapes the text: \" and \\, other characters beyond ASCII as \XXXX.
# Usage: event_log_trace.sh WINE-RUN PREFIX REPORT-EVENT-CHILD
run=$1
prefix=$2
child=$3
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
failures=0

# check SOURCE TYPE ID TEXT TRACED-TYPE TRACED-ID TRACED-TEXT
check() {
    WINEDEBUG=-all,+pid,+eventlog,fixme+advapi "$run" "$prefix" "$child" "$1" "$2" "$3" "$4" \
        </dev/null >/dev/null 2>"$log"
    status=$?
    found=$(awk -v type="$5" -v id="$6" '
        { split($0, f, ":"); thread = f[1] ":" f[2] }
        /:fixme:advapi:ReportEventW \(/ { params[thread] = $0; next }
        /:eventlog:ReportEventW / && (thread in params) {
            p = params[thread]; delete params[thread]
            if (index(p, "," type ",0x0000," id ",") == 0) { print "PARAMS " p; next }
            print substr($0, index($0, ":eventlog:ReportEventW ") + 23)
        }' "$log")
    if [ "$status" -ne 0 ] || [ "$found" != "$7" ]; then
        printf 'FAILED: %s %s %s "%s" (exit %s)\n' "$1" "$2" "$3" "$4" "$status"
        printf '  expected: %s\n  found:    %s\n' "$7" "$found"
        sed 's/^/  log: /' "$log"
        failures=$((failures + 1))
    else
        printf 'ok: %s type %s id %s %s\n' "$1" "$5" "$6" "$7"
    fi
}

check Z48UpgradeProcess 4 21 "enter initDfuDevList" \
    0x0004 0x00000015 'L"enter initDfuDevList"'
check OrvoZ48WindowsUpdateService 1 1 "CreateProcess failed, error code is 2" \
    0x0001 0x00000001 'L"CreateProcess failed, error code is 2"'
check Z48UpgradeProcess 2 4096 'cmdline is "C:\a b\dfu-util.exe" -l' \
    0x0002 0x00001000 'L"cmdline is \"C:\\a b\\dfu-util.exe\" -l"'
check Z48UpgradeProcess 4 22 "caf$(printf '\303\251') 100%" \
    0x0004 0x00000016 'L"caf\00e9 100%"'
exit $((failures > 0))
