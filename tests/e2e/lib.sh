# shellcheck shell=bash
# The shell helpers of every script that runs Wine: the end-to-end scenarios,
# the Windows tests' shared session, the event-log trace test, the demo and the
# benchmark's Wine part. Source it; each script then calls begin_work (or sets
# WINEPREFIX itself) before any Wine runs.
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../cmake/wine-env.sh
source "$E2E_DIR/../../cmake/wine-env.sh"
# The debug channels that carry every event record.
RECORD_CHANNELS="-all,+pid,+eventlog,fixme+advapi"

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

# True when a log or report of this scenario ($WORK) holds that record.
wine_start_failed() {
    [ -n "${WORK:-}" ] && [ -d "$WORK" ] && holds_wine_start_record -r --include='*.log' --include='*.report' "$WORK"
}

fail() {
    echo "FAIL: $*" >&2
    if wine_start_failed; then
        echo "FAIL: the product's tool start got Wine start error 1359: \"$WINE_START_RECORD\"" >&2
        exit "$WINE_START_FAILED"
    fi
    exit 1
}

# ---- a script's own work ----------------------------------------------------------

# A firmware package as the family's tools make it: a few bytes and a DFU suffix
# for 7c3b:51a1, added by Debian's dfu-suffix. The service uses no other.
write_package() {
    printf 'Z48 firmware image\n' >"$1"
    dfu-suffix -v 7c3b -p 51a1 -a "$1" >/dev/null 2>&1 || fail "dfu-suffix could not add a suffix to $1"
}

# Opens a script's work: the system's names (see take_system_names), the Wine
# prefix it runs in, exported as WINEPREFIX (Wine takes only an absolute one),
# and a fresh folder $WORK for its logs.
begin_work() { # $1: the folder's name below $2, the work root; $3: the prefix, if it runs Wine
    take_system_names
    if [ $# -ge 3 ]; then
        WINEPREFIX=$(realpath -m "$3")
        export WINEPREFIX
    fi
    WORK="$(realpath -m "$2")/$1"
    rm -rf "$WORK"
    mkdir -p "$WORK"
}

# The system's names, as the top-level CMakeLists.txt defines them: CTest puts
# them in the tests' environment, a script run by hand sources the build
# folder's names.sh first. Sets $name (the service) and $sources (both event
# sources).
take_system_names() {
    : "${SERVICE_NAME:?source names.sh of the build folder first}" "${ENGINE_SOURCE_NAME:?}" "${SERVICE_SOURCE_NAME:?}"
    name=$SERVICE_NAME
    sources=("$ENGINE_SOURCE_NAME" "$SERVICE_SOURCE_NAME")
}

# The Windows name of a Linux path: C: for the prefix's own drive, Z: (where
# Wine maps /) for any other.
winpath() {
    local path
    case $1 in
    "$WINEPREFIX"/drive_c/*) path="C:/${1#"$WINEPREFIX"/drive_c/}" ;;
    *) path="Z:$1" ;;
    esac
    printf '%s' "${path//\//\\}"
}

# Makes a fresh, empty folder inside the prefix's C: drive (the prefix must
# exist), every folder from drive_c down at mode 755, and prints its Linux path.
# The service refuses to run from a folder that a user other than an
# administrator could replace, and Wine reads the system's temporary folder
# (mode 1777) as one everybody may change: a folder reached through Z: may sit
# below it (a clone in /tmp), one on C: never does.
prefix_folder() { # $1: the folder's path below drive_c
    local drive="$WINEPREFIX/drive_c" folder="$WINEPREFIX/drive_c/$1" part="" name
    [ -d "$drive" ] || fail "no prefix at $WINEPREFIX"
    rm -rf "$folder"
    mkdir -p "$folder"
    chmod 755 "$drive"
    local IFS=/
    for name in $1; do
        part="$part/$name"
        chmod 755 "$drive$part"
    done
    printf '%s\n' "$folder"
}

# Runs one of the tests' own short Windows programs (sc.exe, reg.exe, the
# query) and prints what it printed; its standard error goes to the file
# WINE_ERRORS names, if any. Wine now and then fails to start a program at all
# ("ShellExecuteEx failed: Internal error.", its 1359): the program never ran,
# so it is started once more, after a line that says so.
wine_tool() {
    local out status=0
    out=$(wine "$@" </dev/null 2>>"${WINE_ERRORS:-/dev/null}") || status=$?
    if [ "$status" -ne 0 ] && [[ $out == *"ShellExecuteEx failed: Internal error"* ]]; then
        echo "retry: Wine start error 1359 in the start of $1, starting it once more" >&2
        status=0
        out=$(wine "$@" </dev/null 2>>"${WINE_ERRORS:-/dev/null}") || status=$?
    fi
    [ -z "$out" ] || printf '%s\n' "$out"
    return "$status"
}

# Runs a Windows program with stdio on files, never a pipe: Wine's background
# programs may inherit the streams and would keep a pipe open.
wine_run() {
    wine "$@" </dev/null >>"$WORK/wine-stdout.log" 2>>"$WORK/wine-stderr.log"
}

# Waits until the command succeeds; fails after the given seconds.
wait_until() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

# ---- records ------------------------------------------------------------------------

# The records of a Wine debug log: TYPE<TAB>ID<TAB>TEXT a line (see records.awk).
# RECORD_TIMES=1 puts each record's time first, RECORD_CATEGORIES=1 its category.
records() { # $1: log
    awk -v with_times="${RECORD_TIMES:-0}" -v with_categories="${RECORD_CATEGORIES:-0}" \
        -f "$E2E_DIR/records.awk" "$1"
}

has_record() {
    records "$1" | cut -f3- | grep -qxF -- "$2"
}

# True when the log holds a record of the engine's source (IDs from 21) with
# exactly this text.
engine_has() { # $1: log, $2: text
    records "$1" | awk -F'\t' '$2 >= 21' | cut -f3- | grep -qxF -- "$2"
}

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
# expected lines, each cut to the 255 characters a record carries.
expect_records() {
    local log=$1 first_id=$2 last_id=$3 expected=$4 label=$5
    local actual="$WORK/$label.actual" wanted="$WORK/$label.expected"
    records "$log" | awk -F'\t' -v lo="$first_id" -v hi="$last_id" '$2 >= lo && $2 <= hi' | cut -f3- >"$actual"
    cut -c1-255 "$expected" >"$wanted"
    if ! diff -u "$wanted" "$actual" >"$WORK/$label.diff"; then
        cat "$WORK/$label.diff" >&2
        fail "$label records differ"
    fi
}

# Runs a program under Wine with its records on; checks its exit code (the low
# byte, as Wine hands it back) and its records, whose texts come on standard
# input. It runs at the end of a pipe, so in a subshell: the label names its
# files in $WORK.
run_exe() { # $1: the exit code, $2: the label, then the program and its arguments
    local expected_exit=$1 label=$2 status=0
    shift 2
    WINEDEBUG=$RECORD_CHANNELS wine "$@" </dev/null >/dev/null 2>"$WORK/$label.log" || status=$?
    [ "$status" -eq "$expected_exit" ] || fail "$label ($*): exit $status, wanted $expected_exit"
    cat >"$WORK/$label.wanted"
    expect_records "$WORK/$label.log" 1 999 "$WORK/$label.wanted" "$label"
}
# The records of a successful install.
installed() { # $1: the path it reports, $2: the first record (by default that of `install`)
    printf '%s\n' "${2:-service start install.}" "GetModuleFileName return: $1" "CreateService success." \
        "service install success."
}
uninstalled() { printf '%s\n' "service stopped." "service delete success." "service uninstall success."; }

# ---- Wine sessions --------------------------------------------------------------------
# Wine's background programs (the SCM and its services among them) inherit the
# standard streams of the Wine process that starts the session. Started here
# with standard input and output on /dev/null they never hold a pipe that a
# caller (CTest, a script's $(...)) waits on; their standard error is where a
# service's records go. Without the explicit `wineserver -p`, services would
# stop once the last ordinary Wine process exits.

# Starts the session of $WINEPREFIX, creating the prefix on first use (several
# seconds), or joins the one running there. Its services write their records
# into the log given, or nowhere.
start_session() { # $1: the services' log (optional)
    mkdir -p "$WINEPREFIX"
    # Fails when the session's server runs already: it is kept, as it is.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    WINEDEBUG=$RECORD_CHANNELS wine wineboot </dev/null >/dev/null 2>>"${1:-/dev/null}"
}

end_session() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
}

# Boots a fresh session of the script's own whose services write their records
# into the given log: a session running in the prefix ends first, since its
# services would write elsewhere. Ends when the script exits.
boot_session() { # $1: the services' log
    session_log=$1
    mkdir -p "$WINEPREFIX"
    end_session
    wineserver -w </dev/null >/dev/null 2>&1 || true
    start_session "$1"
    trap end_session EXIT
}

# ---- processes of this prefix only --------------------------------------------
# Other Wine sessions may run on the machine at the same time, each with its own
# services.exe and perhaps its own copy of the service. Every Wine process of a
# session carries the WINEPREFIX it was started with (services and their
# children too), so that is what ties a process to this script's session.

# Prints the pids of the processes of this prefix whose command line matches
# the pattern (as `pgrep -f` reads it), one a line.
prefix_pids() {
    local pid
    for pid in $(pgrep -f -- "$1"); do
        # A process may end between pgrep and the read.
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
    done
    return 0
}

# ---- the service in this session's SCM ------------------------------------------
# These use $name (see take_system_names) and the script's $query_exe
# (service_query.exe).

# Stops and deletes a service entry an earlier run may have left behind. Such
# an entry starts with the session, so its process is waited for before the
# entry goes: it must not write into this run's records later, and a stopped
# process that found its entry gone would install it again.
# What it wrote into the session's log is not this run's: the log starts empty.
remove_leftover_service() {
    wine sc.exe stop "$name" </dev/null >/dev/null 2>&1 || true
    wait_until 60 service_process_gone || fail "the service an earlier run left behind stays: $(service_pids)"
    wine sc.exe delete "$name" </dev/null >/dev/null 2>&1 || true
    [ -z "${session_log:-}" ] || : >"$session_log"
}

# Runs the service's executable with one argument (install or uninstall),
# quietly; fails the script when it fails.
service_command() { # $1: the executable, $2: the argument
    wine "$1" "$2" </dev/null >/dev/null 2>&1 || fail "$2"
}

# Starts the service with sc.exe. Wine's SCM starts the service's process like
# any other, so that start can fail with 1359 too; sc.exe prints the error on
# its "sc" channel ("err:sc:wmain failed to start service 1359"), and then the
# start is made once more after a line that says so.
sc_start() {
    local errors="$WORK/sc-start.err"
    : >"$errors"
    WINEDEBUG=-all,err+sc WINE_ERRORS=$errors wine_tool sc.exe start "$name" >/dev/null && return 0
    grep -q "failed to start service 1359\$" "$errors" || return 1
    echo "retry: Wine start error 1359 in the SCM's start of $name, starting once more"
    wine sc.exe start "$name" </dev/null >/dev/null 2>&1
}

# Stops the service with sc.exe and waits until the SCM reports it stopped.
sc_stop() { # $1: what the failure says first
    local errors="$WORK/sc-stop.err"
    : >"$errors"
    WINEDEBUG=-all,err+sc,trace+sc WINE_ERRORS=$errors wine_tool sc.exe stop "$name" >/dev/null ||
        fail "$1: sc stop: $(grep -o 'failed to .*' "$errors" | tail -1) (the service: $(query))"
    wait_until 30 state_is 1 || fail "$1: not stopped: $(query)"
}

# The service's entry as service_query.exe prints it: "absent", or
# "state=N accepted=0xN pid=N start=N error=N path=...".
query() {
    # shellcheck disable=SC2154  # query_exe: set by the script that sources this
    wine_tool "$query_exe" "$name" | tr -d '\r'
}
state_is() { query | grep -q "^state=$1 "; }
# The entry's preshutdown time-out, as "preshutdown=MS".
preshutdown() { wine_tool "$query_exe" "$name" preshutdown | tr -d '\r'; }
# The entry's description, as "description=TEXT".
description() { wine_tool "$query_exe" "$name" description | tr -d '\r'; }
# What `install` and the MSI give the entry besides its path, read back
# through QueryServiceConfig2W: the preshutdown time (a download's 200 s and a
# minute) and the description. (Wine 8.0 refuses to read recovery actions
# back, 124: the native tests and the Windows tests prove those.)
entry_settings_set() { # $1: label
    [ "$(preshutdown)" = preshutdown=260000 ] || fail "$1: preshutdown time: $(preshutdown)"
    description | grep -q "^description=Keeps Orvo Z48 devices on their newest firmware: " ||
        fail "$1: description: $(description)"
}
# The SCM starts the service by its Windows path alone; the installer and the
# scripts name the executable by its Linux path, with arguments.
service_pids() { prefix_pids "^[A-Za-z]:.*[\\]${name}[.]exe *\$"; }
service_process_gone() { [ -z "$(service_pids)" ]; }

# ---- whole updates by the service itself ------------------------------------------
# For a service with a simulated device present at start (see field.sh).

# True when the simulated device's state file in the folder holds KEY=VALUE.
sim_state_is() { # $1: folder, $2: key, $3: value
    [ "$(grep "^$2=" "$1/dfu-sim-state.txt" | cut -d= -f2)" = "$3" ]
}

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
stop_during() { # $1: log, $2: the phase
    sc_stop "$2"
    wait_until 30 has_record "$1" "service install failed." || fail "$2: the process did not finish its records"
    ! grep -q "Unhandled" "$1" || fail "$2: a process crashed: $(grep Unhandled "$1" | head -3)"
}

# ---- the event sources' registration ----------------------------------------------
application='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application'

# One value of a source's key as `reg query` prints it: NAME TYPE DATA.
reg_value() { # $1: source, $2: value name
    wine_tool reg query "$application\\$1" /v "$2" >"$WORK/reg.out" || return 1
    tr -d '\r' <"$WORK/reg.out" | awk -v name="$2" '$1 == name { $1 = $1; print }'
}

# Both sources registered with the executable as their message file.
sources_registered() { # $1: the executable's Windows path
    local source
    for source in "${sources[@]}"; do
        [ "$(reg_value "$source" EventMessageFile)" = "EventMessageFile REG_EXPAND_SZ $1" ] ||
            fail "$source EventMessageFile: $(cat "$WORK/reg.out")"
        [ "$(reg_value "$source" TypesSupported)" = "TypesSupported REG_DWORD 0x7" ] ||
            fail "$source TypesSupported: $(cat "$WORK/reg.out")"
    done
}

# Neither source has a key.
sources_absent() { # $1: what the failure says after the source's name
    local source
    for source in "${sources[@]}"; do
        ! wine_tool reg query "$application\\$source" >/dev/null || fail "$source $1"
    done
}
