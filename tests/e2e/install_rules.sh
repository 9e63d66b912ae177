#!/usr/bin/env bash
# The real executable's install and uninstall under Wine, for what they do
# besides the service entry: both event sources registered under the
# Application log and removed again, and a folder, a folder above it or a tool
# any user may change refused. Runs its own Wine session in its own prefix.
#
# Usage: install_rules.sh WORK_ROOT PREFIX SERVICE_EXE QUERY_EXE
set -euo pipefail
root=$(realpath -m "$1")
export WINEPREFIX=$(realpath -m "$2")  # Wine takes only an absolute prefix
service_exe=$(realpath "$3") query_exe=$(realpath "$4")
source "$(dirname "$0")/lib.sh"

WORK="$root/install_rules"
rm -rf "$WORK"
mkdir -p "$WORK"

boot_session "$WORK/services.log"
remove_leftover_service "$name"
# The folder on the prefix's C: drive, below a folder of its own.
bin=$(prefix_folder "z48 rules/bin")
parent=$(dirname "$bin")
exe="$bin/$name.exe"
cp "$service_exe" "$exe"
winexe="$(winpath "$exe")"
for source in "${sources[@]}"; do
    wine reg delete "$application\\$source" /f </dev/null >/dev/null 2>&1 || true
done

# Runs the executable with one argument; checks the exit code (the low byte, as
# Wine hands it back) and the records, whose texts come on standard input. It
# runs at the end of a pipe, so in a subshell: the step's label names its files.
run_exe() {
    local expected_exit=$1 argument=$2 step=$3 status=0
    WINEDEBUG=$RECORD_CHANNELS wine "$exe" "$argument" </dev/null >/dev/null 2>"$WORK/$step.log" || status=$?
    [ "$status" -eq "$expected_exit" ] || fail "$step ($argument): exit $status, wanted $expected_exit"
    cat >"$WORK/$step.wanted"
    expect_records "$WORK/$step.log" 1 999 "$WORK/$step.wanted" "$step"
}
installed() {
    printf '%s\n' "service start install." "GetModuleFileName return: $winexe" "CreateService success." \
        "service install success."
}
uninstalled() { printf '%s\n' "service stopped." "service delete success." "service uninstall success."; }

# A folder only its owner may change (mode 755: Everyone may read and run),
# no dfu-util.exe yet: installed, both sources registered with the path.
installed | run_exe 0 install installed
query | grep -qxF "state=1 accepted=0x0 pid=0 start=2 error=3 path=\"$winexe\"" || fail "entry: $(query)"
[ "$(wine "$query_exe" "$name" preshutdown </dev/null 2>/dev/null | tr -d '\r')" = preshutdown=260000 ] ||
    fail "preshutdown time: $(wine "$query_exe" "$name" preshutdown </dev/null 2>&1)"
for source in "${sources[@]}"; do
    [ "$(reg_value "$source" EventMessageFile)" = "EventMessageFile REG_EXPAND_SZ $winexe" ] ||
        fail "$source EventMessageFile: $(cat "$WORK/reg.out")"
    [ "$(reg_value "$source" TypesSupported)" = "TypesSupported REG_DWORD 0x7" ] ||
        fail "$source TypesSupported: $(cat "$WORK/reg.out")"
done

uninstalled | run_exe 0 uninstall uninstalled
query | grep -qx absent || fail "entry left: $(query)"
for source in "${sources[@]}"; do
    ! wine reg query "$application\\$source" </dev/null >/dev/null 2>&1 || fail "$source key left"
done

# Everyone may change the folder (mode 777): refused, no entry, no keys.
chmod 777 "$bin"
printf '%s\n' "service start install." "GetModuleFileName return: $winexe" \
    "refused: Everyone may change $(winpath "$bin")" "service install failed." | run_exe 255 install refused-folder
query | grep -qx absent || fail "an entry was made: $(query)"
for source in "${sources[@]}"; do
    ! wine reg query "$application\\$source" </dev/null >/dev/null 2>&1 || fail "$source registered"
done
# The service never changes permissions.
[ "$(stat -c %a "$bin")" = 777 ] || fail "the folder's mode changed"

# The folder fixed, but the folder above it open to every user (mode 777): anyone
# could put another folder in its place. Refused, no entry.
chmod 755 "$bin"
chmod 777 "$parent"
printf '%s\n' "service start install." "GetModuleFileName return: $winexe" \
    "refused: Everyone may change $(winpath "$parent")" "service install failed." | run_exe 255 install refused-parent
query | grep -qx absent || fail "an entry was made: $(query)"
chmod 755 "$parent"

# The folders fixed, but a dfu-util.exe any user may replace: refused too.
cp "$exe" "$bin/dfu-util.exe"
chmod 777 "$bin/dfu-util.exe"
printf '%s\n' "service start install." "GetModuleFileName return: $winexe" \
    "refused: Everyone may change $(winpath "$bin/dfu-util.exe")" "service install failed." |
    run_exe 255 install refused-tool
query | grep -qx absent || fail "an entry was made: $(query)"

chmod 755 "$bin/dfu-util.exe"
installed | run_exe 0 install installed-again
uninstalled | run_exe 0 uninstall uninstalled-again
echo "PASS: install rules"
