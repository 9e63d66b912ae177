# shellcheck shell=bash
# The shell helpers of every script that runs Wine: the demo, the benchmark's
# idle measure, the start stress, the shared session's start and end
# (wine_session.sh), and the tests, whose own helpers (tests/e2e/lib.sh) build
# on these. Source it; a script then calls begin_work (or use_prefix) before
# any Wine runs.
#
# Each helper takes what it needs as arguments. What they read besides: the
# environment Wine itself reads (WINEPREFIX, WINEDEBUG), and the system's names
# (SERVICE_NAME, ENGINE_SOURCE_NAME, SERVICE_SOURCE_NAME), which CTest exports
# and a script run by hand takes from the build folder's names.sh.
WINE_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../cmake/wine-env.sh
source "$WINE_LIB_DIR/../cmake/wine-env.sh"
# The debug channels that carry every event record.
RECORD_CHANNELS="-all,+pid,+eventlog,fixme+advapi"

# A script that sources this may define its own fail; the helpers here call
# whichever is defined when they fail.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits until the command succeeds; fails after the given seconds.
wait_until() { # $1: seconds, then the command
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

# ---- a script's own work ----------------------------------------------------------

# The prefix Wine runs in, exported as WINEPREFIX (Wine takes only an absolute one).
use_prefix() { # $1: the prefix
    WINEPREFIX=$(realpath -m "$1")
    export WINEPREFIX
}

# Opens a script's work: checks that the system's names are in the environment,
# uses the Wine prefix it runs in, if any, and sets WORK to a fresh folder for
# its logs.
begin_work() { # $1: the folder's name below $2, the work root; $3: the prefix, if it runs Wine
    : "${SERVICE_NAME:?source names.sh of the build folder first}" "${ENGINE_SOURCE_NAME:?}" "${SERVICE_SOURCE_NAME:?}"
    [ $# -lt 3 ] || use_prefix "$3"
    WORK="$(realpath -m "$2")/$1"
    rm -rf "$WORK"
    mkdir -p "$WORK"
}

# The Windows name of a Linux path: C: for the prefix's own drive, Z: (where
# Wine maps /) for any other.
winpath() { # $1: the path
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

# True when the simulated device's state file in the folder holds KEY=VALUE.
sim_state_is() { # $1: folder, $2: key, $3: value
    [ "$(grep "^$2=" "$1/dfu-sim-state.txt" | cut -d= -f2)" = "$3" ]
}

# ---- Wine's failed starts -----------------------------------------------------------
# Under load Wine now and then fails to start a process at all (its error 1359:
# the child never reported its start). The program never ran, so the start is
# made once more, after a line beginning "retry:" that says which start failed.

# Runs the command; when it failed and the file then holds the text (an
# extended regular expression) by which Wine tells such a failure, says so
# and runs the command once more.
retry_wine_start() { # $1: the start, for the line; $2: the file; $3: the text; then the command
    local start=$1 file=$2 text=$3 status=0
    shift 3
    "$@" || status=$?
    if [ "$status" -eq 0 ] || ! grep -qE -- "$text" "$file" 2>/dev/null; then
        return "$status"
    fi
    echo "retry: Wine start error 1359 in $start, starting once more" >&2
    "$@"
}

# Runs one of the scripts' own short Windows programs (sc.exe, reg.exe, the
# query) and prints what it printed; its standard error goes to the file
# given. Wine tells a start it failed on the program's standard output
# ("ShellExecuteEx failed: Internal error.").
wine_program() { # $1: the file for its standard error, then the program and its arguments
    local errors=$1 out status=0
    shift
    out=$(mktemp)
    retry_wine_start "the start of $1" "$out" "ShellExecuteEx failed: Internal error" \
        wine_output_into "$out" "$errors" "$@" || status=$?
    # As a command substitution keeps it: no trailing newlines, then one.
    local text
    text=$(cat "$out")
    rm -f "$out"
    [ -z "$text" ] || printf '%s\n' "$text"
    return "$status"
}
wine_output_into() { # $1: the file for its standard output, $2: for its standard error, then the program
    wine "${@:3}" </dev/null >"$1" 2>>"$2"
}
# The same, its standard error dropped.
wine_tool() { # the program and its arguments
    wine_program /dev/null "$@"
}

# Runs a Windows program with stdio on files, never a pipe: Wine's background
# programs may inherit the streams and would keep a pipe open.
wine_run() { # $1: the folder of wine-stdout.log and wine-stderr.log, then the program and its arguments
    local folder=$1
    shift
    wine "$@" </dev/null >>"$folder/wine-stdout.log" 2>>"$folder/wine-stderr.log"
}

# ---- records ------------------------------------------------------------------------

# The records of a Wine debug log: TYPE<TAB>ID<TAB>TEXT a line (see
# records.awk). "times" puts each record's time first, "categories" its category.
records() { # $1: log, then the columns asked for: times, categories
    local times=0 categories=0 column
    for column in "${@:2}"; do
        case $column in
        times) times=1 ;;
        categories) categories=1 ;;
        *) fail "records: no column $column" ;;
        esac
    done
    awk -v with_times="$times" -v with_categories="$categories" -f "$WINE_LIB_DIR/records.awk" "$1"
}

has_record() { # $1: log, $2: text
    records "$1" | cut -f3- | grep -qxF -- "$2"
}

# True when the log holds a record of the engine's source (IDs from 21) with
# exactly this text.
engine_has() { # $1: log, $2: text
    records "$1" | awk -F'\t' '$2 >= 21' | cut -f3- | grep -qxF -- "$2"
}

# ---- Wine sessions --------------------------------------------------------------------
# Wine's background programs (the SCM and its services among them) inherit the
# standard streams of the Wine process that starts the session. Started here
# with standard input and output on /dev/null they never hold a pipe that a
# caller (CTest, a script's $(...)) waits on; their standard error is where a
# service's records go. Without the explicit `wineserver -p`, services would
# stop once the last ordinary Wine process exits.

# Starts the session of $WINEPREFIX, creating the prefix on first use (several
# seconds), or joins the one running there. Its services write their records
# into the log given, or nowhere, on the channels given (by default
# RECORD_CHANNELS).
start_session() { # $1: the services' log (optional), $2: their debug channels (optional)
    mkdir -p "$WINEPREFIX"
    # Fails when the session's server runs already: it is kept, as it is.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    WINEDEBUG=${2:-$RECORD_CHANNELS} wine wineboot </dev/null >/dev/null 2>>"${1:-/dev/null}"
}

end_session() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
}

# Boots a fresh session of the script's own whose services write their records
# into the given log: a session running in the prefix ends first, since its
# services would write elsewhere. Ends when the script exits.
boot_session() { # $1: the services' log, $2: their debug channels (optional)
    mkdir -p "$WINEPREFIX"
    end_session
    wineserver -w </dev/null >/dev/null 2>&1 || true
    start_session "$@"
    trap end_session_at_exit EXIT
}

# Ends the session; with DROP_PREFIX_WHEN_PASSED=1 (the tests: a prefix of
# their own is some 700 MB, and a dozen of them filled a CI machine's disk) a
# script that passed also removes its prefix, unless KEEP_WINE_PREFIX=1 asks
# to keep it. A failing one keeps it to look into.
end_session_at_exit() {
    local status=$?
    end_session
    if [ "$status" -eq 0 ] && [ "${DROP_PREFIX_WHEN_PASSED:-0}" = 1 ] && [ "${KEEP_WINE_PREFIX:-0}" != 1 ] &&
        [ -f "$WINEPREFIX/system.reg" ]; then
        wineserver -w </dev/null >/dev/null 2>&1 || true
        rm -rf "$WINEPREFIX"
    fi
}

# ---- processes of this prefix only --------------------------------------------
# Other Wine sessions may run on the machine at the same time, each with its own
# services.exe and perhaps its own copy of the service. Every Wine process of a
# session carries the WINEPREFIX it was started with (services and their
# children too), so that is what ties a process to this script's session.

# Prints the pids of the processes of this prefix whose command line matches
# the pattern (as `pgrep -f` reads it), one a line.
prefix_pids() { # $1: the pattern
    local pid
    for pid in $(pgrep -f -- "$1"); do
        # A process may end between pgrep and the read.
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
    done
    return 0
}

# ---- the service in this session's SCM ------------------------------------------
# The service is the one SERVICE_NAME names; QUERY_EXE is service_query.exe.

# The SCM starts the service by its Windows path alone; the installer and the
# scripts name the executable by its Linux path, with arguments.
service_pids() { prefix_pids "^[A-Za-z]:.*[\\]${SERVICE_NAME}[.]exe *\$"; }
service_process_gone() { [ -z "$(service_pids)" ]; }

# Stops and deletes a service entry an earlier run may have left behind. Such
# an entry starts with the session, so its process is waited for before the
# entry goes: it must not write into this run's records later, and a stopped
# process that found its entry gone would install it again.
# What it wrote into the session's log is not this run's: the log starts empty.
remove_leftover_service() { # $1: the session's log (optional)
    wine sc.exe stop "$SERVICE_NAME" </dev/null >/dev/null 2>&1 || true
    wait_until 60 service_process_gone || fail "the service an earlier run left behind stays: $(service_pids)"
    wine sc.exe delete "$SERVICE_NAME" </dev/null >/dev/null 2>&1 || true
    [ -z "${1:-}" ] || : >"$1"
}

# Runs the service's executable with one argument (install or uninstall); its
# records go into WORK's ARGUMENT.log. A start Wine failed (1359) is made once
# more; when the command fails, the script fails with the records it wrote.
service_command() { # $1: the executable, $2: the argument
    local log="$WORK/$2.log" out status=0
    out=$(mktemp)
    WINEDEBUG=$RECORD_CHANNELS retry_wine_start "the start of $2" "$out" "ShellExecuteEx failed: Internal error" \
        wine_output_into "$out" "$log" "$1" "$2" || status=$?
    rm -f "$out"
    [ "$status" -eq 0 ] || fail "$2 exited with $status; its records: $(records "$log" | cut -f3- | tail -6 | paste -sd'|')"
}

# Starts the service with sc.exe. Wine's SCM starts the service's process like
# any other, so that start can fail with 1359 too; sc.exe prints the error on
# its "sc" channel ("err:sc:wmain failed to start service 1359").
sc_start() {
    local errors status=0
    errors=$(mktemp)
    retry_wine_start "the SCM's start of $SERVICE_NAME" "$errors" "failed to start service 1359\$" \
        sc_start_once "$errors" || status=$?
    rm -f "$errors"
    return "$status"
}
sc_start_once() { # $1: the file for sc.exe's errors
    WINEDEBUG=-all,err+sc wine_program "$1" sc.exe start "$SERVICE_NAME" >/dev/null
}

# Stops the service with sc.exe and waits until the SCM reports it stopped.
sc_stop() { # $1: QUERY_EXE, $2: what the failure says first
    local errors status=0 failure
    errors=$(mktemp)
    WINEDEBUG=-all,err+sc,trace+sc wine_program "$errors" sc.exe stop "$SERVICE_NAME" >/dev/null || status=$?
    failure=$(grep -o 'failed to .*' "$errors" | tail -1) || true
    rm -f "$errors"
    [ "$status" -eq 0 ] || fail "$2: sc stop: $failure (the service: $(query "$1"))"
    wait_until 30 state_is "$1" 1 || fail "$2: not stopped: $(query "$1")"
}

# The service's entry as service_query.exe prints it: "absent", or
# "state=N accepted=0xN pid=N start=N error=N path=...".
query() { # $1: QUERY_EXE, $2: what else to print instead (preshutdown, description)
    wine_tool "$1" "$SERVICE_NAME" "${@:2}" | tr -d '\r'
}
state_is() { query "$1" | grep -q "^state=$2 "; } # $1: QUERY_EXE, $2: the state
# The entry's preshutdown time-out, as "preshutdown=MS".
preshutdown() { query "$1" preshutdown; } # $1: QUERY_EXE
# The entry's description, as "description=TEXT".
description() { query "$1" description; } # $1: QUERY_EXE
