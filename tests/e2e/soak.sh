#!/usr/bin/env bash
# Soak in Wine's SCM: many cycles of install, start, stop and uninstall. Every
# cycle must write all its records, and nothing may be left behind: no entry,
# no service process, no growth in the SCM's threads or open files.
#
# Usage: soak.sh WORK_ROOT PREFIX SERVICE_EXE QUERY_EXE [CYCLES]
set -euo pipefail
service_exe=$(realpath "$3") query_exe=$(realpath "$4")
cycles=${5:-20}
# The SCM is measured from the second cycle on.
[ "$cycles" -ge 2 ] || { echo "usage: soak.sh ... [CYCLES], CYCLES at least 2" >&2; exit 2; }
source "$(dirname "$0")/lib.sh"
begin_work soak "$1" "$2"

boot_session "$WORK/services.log"
remove_leftover_service "$WORK/services.log"
bin=$(prefix_folder "z48 soak/bin")
exe="$bin/$SERVICE_NAME.exe"
cp "$service_exe" "$exe"

count_text() { records "$WORK/services.log" | cut -f3- | grep -cxF -- "$1" || true; }
last_texts() { records "$WORK/services.log" | tail -4 | cut -f3- | paste -sd '|'; }
# What the SCM process holds: its threads and its open files.
scm_footprint() {
    local pid
    pid=$(prefix_pids '[s]ervices.exe' | head -1)
    [ -n "$pid" ] || fail "no services.exe in $WINEPREFIX"
    local threads=("/proc/$pid/task"/*) files=("/proc/$pid/fd"/*)
    echo "${#threads[@]} ${#files[@]}"
}

run_quiet() { # expected exit, then the program and its arguments
    local expected=$1 status=0
    shift
    WINEDEBUG=$RECORD_CHANNELS wine "$@" </dev/null >/dev/null 2>>"$WORK/commands.log" || status=$?
    [ "$status" -eq "$expected" ] || fail "cycle $cycle: $* exited $status"
}

baseline="" series=""
for cycle in $(seq 1 "$cycles"); do
    run_quiet 0 "$exe" install
    sc_start || fail "cycle $cycle: sc start"
    wait_until 30 state_is "$query_exe" 4 || fail "cycle $cycle: not running"
    sc_stop "$query_exe" "cycle $cycle"
    wait_until 30 service_process_gone || fail "cycle $cycle: the service process stays"
    wait_until 30 test "$(count_text "service install failed.")" -ge "$cycle" ||
        fail "cycle $cycle: the stopped service did not finish its records; the last ones: $(last_texts)"
    run_quiet 0 "$exe" uninstall
    query "$query_exe" | grep -qx absent || fail "cycle $cycle: entry left"
    # Wine's own services settle during the first cycles; measure from then on.
    [ "$cycle" -eq 2 ] && baseline=$(scm_footprint)
    series+="$(scm_footprint | tr ' ' /) "
done
final=$(scm_footprint)

# Every cycle wrote every record of its service process, and each install and
# uninstall process wrote its own.
for text in "register service control handler success." "in registerStart" "initialize service success." \
    "control code: SERVICE_CONTROL_STOP." "enter onStop function." "unregister device notification." \
    "service control stop success." "auto-install service on boot." "service install failed."; do
    [ "$(count_text "$text")" -eq "$cycles" ] || fail "\"$text\" written $(count_text "$text") times"
done
installs=$(records "$WORK/commands.log" | cut -f3- | grep -cxF "service install success." || true)
removals=$(records "$WORK/commands.log" | cut -f3- | grep -cxF "service uninstall success." || true)
{ [ "$installs" -eq "$cycles" ] && [ "$removals" -eq "$cycles" ]; } || fail "installs $installs, removals $removals"
read -r base_threads base_files <<<"$baseline"
read -r threads files <<<"$final"
echo "SCM after cycle 2: $base_threads threads, $base_files files; after cycle $cycles: $threads threads, $files files"
echo "SCM threads/files after each cycle: $series"
# Something left behind each cycle would grow by one or more a cycle. Wine's
# services.exe also starts and ends pool threads of its own when it likes (one
# thread and four files each, sooner or later on a loaded machine), so the bound
# is half a thread and half a file a cycle, and never less than one such
# thread, however few the cycles.
grew_within() { # $1: growth, $2: what one pool thread adds
    [ "$1" -le "$2" ] || [ $((2 * $1)) -lt $((cycles - 2)) ]
}
{ grew_within $((threads - base_threads)) 1 && grew_within $((files - base_files)) 4; } || fail "the SCM grew"
echo "PASS: soak $cycles cycles"
