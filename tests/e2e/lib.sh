# shellcheck shell=bash
# The end-to-end scenarios' own shell helpers, on top of what every script
# that runs Wine shares (scripts/wine_lib.sh: the Wine environment, sessions,
# the prefix's processes, sc.exe and reg.exe, the records of a debug log).
# Sourced by the scenarios here, the rerun rule and its test. A scenario calls
# begin_work first: WORK, the folder it sets, is where fail looks for the
# record of a tool start Wine failed.
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/wine_lib.sh
source "$E2E_DIR/../../scripts/wine_lib.sh"
# A scenario that passed leaves no prefix behind (see end_session_at_exit).
export DROP_PREFIX_WHEN_PASSED=1

# Under load, Wine fails a process start now and then with 1359 (the child
# never reported its start); the product then records this for its tool and
# ends the run. A scenario that failed after such a start exits with
# WINE_START_FAILED, and rerun_on_start_failure.sh runs it once more.
WINE_START_RECORD="CreateProcess failed, error code is 1359"
WINE_START_FAILED=75

# True when a file holds that record (its code ends there). Takes files, or
# grep's options and folders.
holds_wine_start_record() {
    grep -qE -e "${WINE_START_RECORD}([^0-9]|\$)" "$@"
}

# True when a log or report of this scenario ($WORK, see begin_work) holds that record.
wine_start_failed() {
    [ -n "${WORK:-}" ] && [ -d "$WORK" ] && holds_wine_start_record -r --include='*.log' --include='*.report' "$WORK"
}

# Replaces the plain fail of wine_lib.sh, for the helpers there too.
fail() {
    echo "FAIL: $*" >&2
    if wine_start_failed; then
        echo "FAIL: the product's tool start got Wine start error 1359: \"$WINE_START_RECORD\"" >&2
        exit "$WINE_START_FAILED"
    fi
    exit 1
}

# A firmware package as the family's tools make it: the firmware image of a
# version (as tests/shared/firmware_image.h writes it: the simulated device
# runs that version once it is written, whatever the file's name says) and a
# DFU suffix for 7c3b:51a1, added by Debian's dfu-suffix. The service uses no
# other.
write_package() { # $1: the file, $2: the version its firmware holds
    printf 'Z48 firmware image\nZ48 firmware version: %s\n' "$2" >"$1"
    dfu-suffix -v 7c3b -p 51a1 -a "$1" >/dev/null 2>&1 || fail "dfu-suffix could not add a suffix to $1"
}

# ---- records ------------------------------------------------------------------------

# Waits like wait_until for a record that the check finds in the log, but
# gives up at once when the log holds the record of a tool start Wine failed:
# that run has ended without the record.
wait_for_record() { # $1: seconds, $2: log, then the check and its arguments
    local seconds=$1 log=$2
    shift 2
    wait_until "$seconds" record_or_start_failure "$log" "$@" && "$@"
}
record_or_start_failure() { # $1: log, then the check
    local log=$1
    shift
    "$@" || holds_wine_start_record "$log"
}

# Compares the texts of the records (filtered by an ID range) with a file of
# expected lines, each cut to the 255 characters a record carries. The
# comparison's files go beside the expected one, named after the label.
expect_records() { # $1: log, $2: first ID, $3: last ID, $4: the expected lines, $5: label
    local log=$1 first_id=$2 last_id=$3 expected=$4 label=$5
    local folder
    folder=$(dirname "$expected")
    local actual="$folder/$label.actual" wanted="$folder/$label.expected"
    records "$log" | awk -F'\t' -v lo="$first_id" -v hi="$last_id" '$2 >= lo && $2 <= hi' | cut -f3- >"$actual"
    cut -c1-255 "$expected" >"$wanted"
    if ! diff -u "$wanted" "$actual" >"$folder/$label.diff"; then
        cat "$folder/$label.diff" >&2
        fail "$label records differ"
    fi
}

# Runs a program under Wine with its records on; checks its exit code (the low
# byte, as Wine hands it back) and its records, whose texts come on standard
# input. It runs at the end of a pipe, so in a subshell: the label names its
# files in the folder.
run_exe() { # $1: the folder, $2: the exit code, $3: the label, then the program and its arguments
    local folder=$1 expected_exit=$2 label=$3 status=0
    shift 3
    WINEDEBUG=$RECORD_CHANNELS wine "$@" </dev/null >/dev/null 2>"$folder/$label.log" || status=$?
    [ "$status" -eq "$expected_exit" ] || fail "$label ($*): exit $status, wanted $expected_exit"
    cat >"$folder/$label.wanted"
    expect_records "$folder/$label.log" 1 999 "$folder/$label.wanted" "$label"
}
# The records of a successful install.
installed() { # $1: the path it reports, $2: the first record (by default that of `install`)
    printf '%s\n' "${2:-service start install.}" "GetModuleFileName return: $1" "CreateService success." \
        "service install success."
}
uninstalled() { printf '%s\n' "service stopped." "service delete success." "service uninstall success."; }

# ---- the service in this session's SCM ------------------------------------------

# What `install` and the MSI give the entry besides its path, read back
# through QueryServiceConfig2W: the preshutdown time (a download's 200 s and a
# minute) and the description. (Wine 8.0 refuses to read recovery actions
# back, 124: the native tests and the Windows tests prove those.)
entry_settings_set() { # $1: QUERY_EXE, $2: label
    [ "$(preshutdown "$1")" = preshutdown=260000 ] || fail "$2: preshutdown time: $(preshutdown "$1")"
    description "$1" | grep -q "^description=Keeps Orvo Z48 devices on their newest firmware: " ||
        fail "$2: description: $(description "$1")"
}

# ---- whole updates by the service itself ------------------------------------------
# For a service with a simulated device present at start (see field.sh).

# Starts the service with an empty log and waits for the engine's record.
start_until_record() { # $1: log, $2: text
    : >"$1"
    sc_start || fail "sc start"
    wait_for_record 60 "$1" engine_has "$1" "$2" || {
        records "$1" >&2
        fail "no record \"$2\""
    }
}

# Stops the service in the middle of a phase: STOPPED at once, the process's
# last record written, no process of this session crashed (Wine prints
# "Unhandled ..." for any that faults).
stop_during() { # $1: QUERY_EXE, $2: log, $3: the phase
    sc_stop "$1" "$3"
    wait_until 30 has_record "$2" "service install failed." || fail "$3: the process did not finish its records"
    ! grep -q "Unhandled" "$2" || fail "$3: a process crashed: $(grep Unhandled "$2" | head -3)"
}

# ---- the MSI ------------------------------------------------------------------------

# Runs msiexec quietly on a package and returns its exit code. Each call keeps
# its verbose log ($WORK/msiexec-N.log, N counting the calls; MSIEXEC_LOG
# names the last).
msiexec_calls=0
msiexec_status() { # $1: /i or /x, $2: the package, then properties
    local action=$1 package=$2 status=0
    shift 2
    msiexec_calls=$((msiexec_calls + 1))
    MSIEXEC_LOG="$WORK/msiexec-$msiexec_calls.log"
    wine msiexec "$action" "$(winpath "$package")" "$@" /qn /l*v "$(winpath "$MSIEXEC_LOG")" </dev/null \
        >>"$WORK/msiexec.log" 2>&1 || status=$?
    return "$status"
}
# Runs msiexec on a package that must succeed; a failure prints what the log
# says went wrong.
msiexec() { # $1: /i or /x, $2: the package, then properties
    local status=0
    msiexec_status "$@" || status=$?
    [ "$status" -eq 0 ] && return 0
    msiexec_log | grep -iE "error|fail|return value 3" | tail -n 20 >&2 || echo "no log: $MSIEXEC_LOG" >&2
    fail "msiexec $1 $(basename "$2") ${*:3}: exit $status (log: $MSIEXEC_LOG)"
}
# The last call's log as text: msiexec writes it in ANSI, or in UTF-16 after
# a byte-order mark.
msiexec_log() {
    if [ "$(head -c 2 "$MSIEXEC_LOG" | od -An -tx1 | tr -d ' ')" = fffe ]; then
        iconv -f UTF-16LE -t UTF-8 "$MSIEXEC_LOG"
    else
        cat "$MSIEXEC_LOG"
    fi
}
# Runs msiexec on a package that must fail with 1603 (67 as Wine hands it back).
msiexec_fails() { # $1: /i or /x, $2: the package, then properties
    local status=0
    msiexec_status "$@" || status=$?
    [ "$status" -eq 67 ] || fail "msiexec $1 $(basename "$2") ${*:3}: exit $status, not 1603 (log: $MSIEXEC_LOG)"
}
# The lines of the last call's log that begin the actions it ran (its script
# included), and the lines of our custom actions, in order.
msiexec_steps() {
    msiexec_log | tr -d '\r' | grep -E '^Action start [0-9:]+: |^[A-Za-z]+: ' | sed 's/^Action start [0-9:]*: //'
}

# ---- the event sources' registration ----------------------------------------------
application='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application'

# One value of a source's key as `reg query` prints it: NAME TYPE DATA. What
# reg.exe printed stays in reg.out in the folder.
reg_value() { # $1: the folder, $2: source, $3: value name
    wine_tool reg query "$application\\$2" /v "$3" >"$1/reg.out" || return 1
    tr -d '\r' <"$1/reg.out" | awk -v name="$3" '$1 == name { $1 = $1; print }'
}

# Both sources registered with the executable as their message file.
sources_registered() { # $1: the folder for reg.out, $2: the executable's Windows path
    local source
    for source in "$ENGINE_SOURCE_NAME" "$SERVICE_SOURCE_NAME"; do
        [ "$(reg_value "$1" "$source" EventMessageFile)" = "EventMessageFile REG_EXPAND_SZ $2" ] ||
            fail "$source EventMessageFile: $(cat "$1/reg.out")"
        [ "$(reg_value "$1" "$source" TypesSupported)" = "TypesSupported REG_DWORD 0x7" ] ||
            fail "$source TypesSupported: $(cat "$1/reg.out")"
    done
}

# Neither source has a key.
sources_absent() { # $1: what the failure says after the source's name
    local source
    for source in "$ENGINE_SOURCE_NAME" "$SERVICE_SOURCE_NAME"; do
        ! wine_tool reg query "$application\\$source" >/dev/null || fail "$source $1"
    done
}
