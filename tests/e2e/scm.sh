#!/usr/bin/env bash
# The real executable in Wine's SCM: install, start, stop and uninstall, with
# every record and exit code checked. Runs its own Wine session in its own
# prefix, since it boots and ends that session.
#
# Usage: scm.sh WORK_ROOT PREFIX SERVICE_EXE QUERY_EXE
set -euo pipefail
service_exe=$(realpath "$3") query_exe=$(realpath "$4")
source "$(dirname "$0")/lib.sh"
begin_work scm "$1" "$2"

# A fresh session whose services write their records into services.log.
boot_session "$WORK/services.log"
remove_leftover_service "$WORK/services.log"  # whatever an earlier run left behind, and what it wrote

# The service's folders on the prefix's C: drive.
bin=$(prefix_folder "z48 scm/bin")
blank_dir=$(prefix_folder "z48 scm/with blank")
exe="$bin/$SERVICE_NAME.exe"
cp "$service_exe" "$exe"
winexe="$(winpath "$exe")"

installed "$winexe" | run_exe "$WORK" 0 install "$exe" install
query "$query_exe" | grep -qxF "state=1 accepted=0x0 pid=0 start=2 error=3 path=\"$winexe\"" ||
    fail "entry: $(query "$query_exe")"
entry_settings_set "$query_exe" "install"

printf '%s\n' "service start install." "GetModuleFileName return: $winexe" \
    "CreateService failed with error code: 1073" "service install failed." |
    run_exe "$WORK" 255 install-again "$exe" install

for bad in Install "install x" "a b"; do
    # shellcheck disable=SC2086  # each word an argument
    echo "service start with bad parameters." | run_exe "$WORK" 255 "bad-${bad// /-}" "$exe" $bad
done

sc_start || fail "sc start"
wait_until 30 state_is "$query_exe" 4 || fail "not running: $(query "$query_exe")"
query "$query_exe" | grep -q "^state=4 accepted=0x141 " || fail "running: $(query "$query_exe")"

echo "service uninstall failed." | run_exe "$WORK" 255 uninstall-running "$exe" uninstall
state_is "$query_exe" 4 || fail "uninstall touched a running service"

sc_stop "$query_exe" "the service"
# The process ends once main has tried the auto-install after the dispatcher returned.
wait_until 30 has_record "$WORK/services.log" "service install failed." || fail "the service process did not finish"
wait_until 30 service_process_gone || fail "the service process is still there"
# Under Wine the control handler has a thread of its own and the dispatcher
# returns as soon as the stop is reported, so the handler's last record may
# come among main's: it is checked apart from the others.
last_stop="service control stop success."
records "$WORK/services.log" | cut -f3- | grep -qxF "$last_stop" || fail "no \"$last_stop\""
printf '%s\n' "register service control handler success." "in registerStart" "initialize service success." \
    "control code: SERVICE_CONTROL_STOP." "enter onStop function." "unregister device notification." \
    "auto-install service on boot." "GetModuleFileName return: $winexe" \
    "CreateService failed with error code: 1073" "service install failed." >"$WORK/service.wanted"
records "$WORK/services.log" | grep -vP "\t\Q$last_stop\E$" >"$WORK/services-other.records"
cut -f3- "$WORK/services-other.records" >"$WORK/service.actual"
diff -u "$WORK/service.wanted" "$WORK/service.actual" >&2 || fail "service records differ"
[ "$(records "$WORK/services.log" | cut -f2 | sort -n | tr '\n' ' ')" = "1 2 3 4 5 6 7 8 9 10 11 " ] ||
    fail "service IDs"

uninstalled | run_exe "$WORK" 0 uninstall "$exe" uninstall
query "$query_exe" | grep -qx absent || fail "entry left: $(query "$query_exe")"

printf '%s\n' "Open Z48 windows update service failed." "service uninstall failed." |
    run_exe "$WORK" 255 uninstall-absent "$exe" uninstall

# A path with a blank is stored quoted, so the SCM cannot run another program.
cp "$exe" "$blank_dir/$SERVICE_NAME.exe"
blank="$(winpath "$blank_dir/$SERVICE_NAME.exe")"
installed "$blank" | run_exe "$WORK" 0 install-blank "$blank_dir/$SERVICE_NAME.exe" install
query "$query_exe" | grep -qF "path=\"$blank\"" || fail "blank path: $(query "$query_exe")"
sc_start || fail "sc start from a folder with a blank"
wait_until 30 state_is "$query_exe" 4 ||
    fail "the service in a folder with a blank did not run: $(query "$query_exe")"
sc_stop "$query_exe" "the service in a folder with a blank"
uninstalled | run_exe "$WORK" 0 uninstall-blank "$exe" uninstall

# Started outside the SCM without arguments: the dispatcher refuses, and the
# executable installs itself.
installed "$winexe" "auto-install service on boot." | run_exe "$WORK" 0 auto-install "$exe"
uninstalled | run_exe "$WORK" 0 uninstall-auto-installed "$exe" uninstall
echo "PASS: scm"
