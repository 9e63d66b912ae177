#!/usr/bin/env bash
# The window between a stop of the service and the deletion of its entry,
# under Wine. Every stop ends with the process's attempt to install the
# service, which the existing entry refuses (1073). The service here is built
# so that this attempt comes 3 s after the stop (late_install_event_log.cpp),
# as a folder rule waiting on a domain controller would make it.
#   - A package without the wait for the stopped service's process: its
#     uninstall deletes the entry while the process still runs, so the attempt
#     comes after DeleteServices. Wine keeps an entry marked for deletion until
#     the process ends, so the attempt reads 1072 there, and RemoveFiles leaves
#     the executable, which was in use; Windows removes a stopped service's
#     entry once its handles are closed, and the attempt makes a new one for
#     an executable about to go (the lab kit proves that part).
#   - This package: the uninstall waits for the process between StopServices
#     and DeleteServices (its log says so, in that order), the attempt reads
#     1073, and nothing is left; an upgrade from it waits the same way.
#   - `uninstall` by hand right after `sc stop`: it waits for the process too.
# Runs its own Wine session in its own prefix.
#
# Usage: entry_window.sh WORK_ROOT PREFIX LATE_MSI LATE_NOWAIT_MSI NEXT_MSI LATE_EXE QUERY_EXE
#   LATE_MSI and LATE_NOWAIT_MSI hold LATE_EXE, the service whose install
#   attempt comes late, at this build's version; NEXT_MSI is the next version.
set -euo pipefail
late_msi=$(realpath "$3") nowait_msi=$(realpath "$4") next_msi=$(realpath "$5")
late_exe=$(realpath "$6") query_exe=$(realpath "$7")
source "$(dirname "$0")/lib.sh"
begin_work entry-window "$1" "$2"

log="$WORK/services.log"
# Timed records: the service's and those of `uninstall` by hand are read in one order.
channels="$RECORD_CHANNELS,+timestamp"
boot_session "$log" "$channels"
for package in "$next_msi" "$late_msi" "$nowait_msi"; do
    wine msiexec /x "$(winpath "$package")" /qn </dev/null >>"$WORK/msiexec.log" 2>&1 || true
done
remove_leftover_service "$log"
folder="$WINEPREFIX/drive_c/Program Files/Orvo/Z48 Update"
rm -rf "$folder"

running() { state_is "$query_exe" 4; }
absent() { query "$query_exe" | grep -qx absent; }
# The result of the stopped process's install attempt, from its records.
attempt() {
    records "$log" | cut -f3- | grep -E '^CreateService (success|failed)' || echo "no attempt"
}
# Starts from an empty log with the package installed and the service running.
install_running() { # $1: the package
    : >"$log"
    msiexec /i "$1"
    wait_until 30 running || fail "$(basename "$1"): not running: $(query "$query_exe")"
    : >"$log"
}
# The lines of the last msiexec log from StopServices on, in the order it ran
# them (the script's pass: the last StopServices).
script_steps() {
    msiexec_steps >"$WORK/steps"
    awk '/^StopServices\.$/ { start = NR } { line[NR] = $0 } END { for (i = start; i <= NR; i++) print line[i] }' \
        "$WORK/steps"
}

# ---- Without the wait: the attempt comes after DeleteServices.
install_running "$nowait_msi"
msiexec /x "$nowait_msi"
wait_until 30 service_process_gone || fail "the stopped service's process did not end: $(service_pids)"
[ "$(attempt)" = "CreateService failed with error code: 1072" ] ||
    fail "without the wait the attempt did not come after DeleteServices: $(attempt)"
[ -e "$folder/$SERVICE_NAME.exe" ] || fail "without the wait the executable was not in use at RemoveFiles"
echo "window shown: without the wait the stopped process tried its install after DeleteServices (1072)," \
    "and its executable, in use, was left"
absent || wine sc.exe delete "$SERVICE_NAME" </dev/null >/dev/null 2>&1 || true
rm -rf "$folder"

# ---- With the wait: the attempt comes first, and nothing is left.
install_running "$late_msi"
pid=$(query "$query_exe" | sed -n 's/.* pid=\([0-9]*\) .*/\1/p')
msiexec /x "$late_msi"
absent || fail "an entry is left as msiexec returns: $(query "$query_exe")"
[ "$(attempt)" = "CreateService failed with error code: 1073" ] ||
    fail "the attempt did not find the entry: $(attempt)"
[ ! -e "$folder" ] || fail "the uninstall left $(ls "$folder")"
# Stopped, waited for (the process the SCM ran), then deleted.
script_steps | grep -E '^(StopServices|EndServiceBeforeDelete|EndService: .*|DeleteServices)\.?' >"$WORK/window.steps"
printf '%s\n' StopServices. EndServiceBeforeDelete. "EndService: waited for the service's process $((pid))" \
    DeleteServices. | cmp -s - "$WORK/window.steps" || fail "the uninstall's steps: $(cat "$WORK/window.steps")"
wait_until 30 service_process_gone || fail "the stopped service's process did not end"
absent || fail "an entry came back: $(query "$query_exe")"

# ---- An upgrade from it: the old version's removal waits the same way.
install_running "$late_msi"
msiexec /i "$next_msi"
[ "$(attempt)" = "CreateService failed with error code: 1073" ] ||
    fail "the upgrade's removal did not wait for the old process: $(attempt)"
wait_until 30 running || fail "the next version is not running: $(query "$query_exe")"
msiexec /x "$next_msi"
absent || fail "an entry is left: $(query "$query_exe")"

# ---- By hand: `sc stop`, then `uninstall` at once.
manual=$(prefix_folder "Window/Z48 Update")
cp "$late_exe" "$manual/$SERVICE_NAME.exe"
service_command "$manual/$SERVICE_NAME.exe" install
sc_start || fail "sc start"
wait_until 30 running || fail "not running after install: $(query "$query_exe")"
pid=$(query "$query_exe" | sed -n 's/.* pid=\([0-9]*\) .*/\1/p')
: >"$log"
sc_stop "$query_exe" "the service installed by hand"
WINEDEBUG=$channels wine "$manual/$SERVICE_NAME.exe" uninstall </dev/null >/dev/null 2>"$WORK/uninstall.log" ||
    fail "uninstall: $(records "$WORK/uninstall.log" | cut -f3- | tr '\n' ' ')"
absent || fail "uninstall left an entry: $(query "$query_exe")"
{ records "$log" times && records "$WORK/uninstall.log" times; } | sort -n | cut -f4- |
    grep -E "^(the stopped service's process|CreateService|service delete)" >"$WORK/manual.records"
printf '%s\n' "CreateService failed with error code: 1073" "the stopped service's process $((pid)) has ended." \
    "service delete success." | cmp -s - "$WORK/manual.records" ||
    fail "uninstall by hand: $(cat "$WORK/manual.records")"
wait_until 30 service_process_gone || fail "the stopped service's process did not end"
absent || fail "an entry came back: $(query "$query_exe")"
echo "PASS: entry window"
