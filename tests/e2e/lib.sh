# Shared pieces of the end-to-end scripts. Source it; set WINEPREFIX first.
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
# The debug channels that carry every event record.
RECORD_CHANNELS="-all,+pid,+eventlog,fixme+advapi"
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The Windows name of a Linux path (Wine maps / to Z:).
winpath() {
    printf 'Z:%s' "$1" | tr '/' '\\'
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

# The records of a Wine debug log: TYPE<TAB>ID<TAB>TEXT a line.
records() {
    bash "$E2E_DIR/records.sh" "$1"
}

has_record() {
    records "$1" | cut -f3- | grep -qxF -- "$2"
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

# Boots a fresh Wine session in $WINEPREFIX whose services write their event
# records into the given log, and ends it when the script exits. Without the
# explicit `wineserver -p`, services would stop once the last ordinary Wine
# process exits.
boot_session() { # $1: the services' log
    mkdir -p "$WINEPREFIX"
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    wineserver -p </dev/null >/dev/null 2>&1
    WINEDEBUG=$RECORD_CHANNELS wine wineboot </dev/null >/dev/null 2>>"$1"
    trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
}

# Stops and deletes a service entry an earlier run may have left behind.
remove_leftover_service() { # $1: the service name
    wine sc.exe stop "$1" </dev/null >/dev/null 2>&1 || true
    wine sc.exe delete "$1" </dev/null >/dev/null 2>&1 || true
}
