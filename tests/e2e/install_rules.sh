#!/usr/bin/env bash
# The real executable's install and uninstall under Wine, for what they do
# besides the service entry: both event sources registered under the
# Application log and removed again, and a folder, a folder above it or a tool
# any user may change refused. Runs its own Wine session in its own prefix.
#
# Usage: install_rules.sh WORK_ROOT PREFIX SERVICE_EXE QUERY_EXE
set -euo pipefail
service_exe=$(realpath "$3") query_exe=$(realpath "$4")
source "$(dirname "$0")/lib.sh"
begin_work install_rules "$1" "$2"

boot_session "$WORK/services.log"
remove_leftover_service "$WORK/services.log"
# The folder on the prefix's C: drive, below a folder of its own.
bin=$(prefix_folder "z48 rules/bin")
parent=$(dirname "$bin")
exe="$bin/$SERVICE_NAME.exe"
cp "$service_exe" "$exe"
winexe="$(winpath "$exe")"
for source in "$ENGINE_SOURCE_NAME" "$SERVICE_SOURCE_NAME"; do
    wine reg delete "$application\\$source" /f </dev/null >/dev/null 2>&1 || true
done

# The records of an install the folder rule refuses.
install_refused() { # $1: the Windows path refused
    printf '%s\n' "service start install." "GetModuleFileName return: $winexe" "refused: Everyone may change $1" \
        "service install failed."
}

# A folder only its owner may change (mode 755: Everyone may read and run),
# no dfu-util.exe yet: installed, both sources registered with the path.
installed "$winexe" | run_exe "$WORK" 0 installed "$exe" install
query "$query_exe" | grep -qxF "state=1 accepted=0x0 pid=0 start=2 error=3 path=\"$winexe\"" ||
    fail "entry: $(query "$query_exe")"
[ "$(preshutdown "$query_exe")" = preshutdown=260000 ] || fail "preshutdown time: $(preshutdown "$query_exe")"
sources_registered "$WORK" "$winexe"

uninstalled | run_exe "$WORK" 0 uninstalled "$exe" uninstall
query "$query_exe" | grep -qx absent || fail "entry left: $(query "$query_exe")"
sources_absent "key left"

# Everyone may change the folder (mode 777): refused, no entry, no keys.
chmod 777 "$bin"
install_refused "$(winpath "$bin")" | run_exe "$WORK" 255 refused-folder "$exe" install
query "$query_exe" | grep -qx absent || fail "an entry was made: $(query "$query_exe")"
sources_absent registered
# The service never changes permissions.
[ "$(stat -c %a "$bin")" = 777 ] || fail "the folder's mode changed"

# The folder fixed, but the folder above it open to every user (mode 777): anyone
# could put another folder in its place. Refused, no entry.
chmod 755 "$bin"
chmod 777 "$parent"
install_refused "$(winpath "$parent")" | run_exe "$WORK" 255 refused-parent "$exe" install
query "$query_exe" | grep -qx absent || fail "an entry was made: $(query "$query_exe")"
chmod 755 "$parent"

# The folders fixed, but a dfu-util.exe any user may replace: refused too.
cp "$exe" "$bin/dfu-util.exe"
chmod 777 "$bin/dfu-util.exe"
install_refused "$(winpath "$bin/dfu-util.exe")" | run_exe "$WORK" 255 refused-tool "$exe" install
query "$query_exe" | grep -qx absent || fail "an entry was made: $(query "$query_exe")"

chmod 755 "$bin/dfu-util.exe"
installed "$winexe" | run_exe "$WORK" 0 installed-again "$exe" install
uninstalled | run_exe "$WORK" 0 uninstalled-again "$exe" uninstall
echo "PASS: install rules"
