#!/usr/bin/env bash
# The installed service in Wine's SCM (the real executable) chooses among
# packages it cannot all use, for a device in DFU mode present at start. Each
# package it cannot use is passed over with a record naming it and left in
# place; the intact package below them is the one downloaded. While the
# download runs, the package being written into the device cannot be opened
# for writing. Scenarios:
#   passed-over  the newest may be changed by every user (mode 777), the next is
#                still held open for writing by another program (a copy in
#                progress), the next has a DFU suffix whose CRC does not match,
#                the next one is for another vendor's device; the usable one
#                older than the chosen one is deleted.
#   cut-short    the newest was cut short and closed (a copy interrupted: its
#                suffix went with its end), the next is empty; the older intact
#                one is downloaded and all three are kept.
#
# Usage: packages.sh SCENARIO WORK_ROOT PREFIX SERVICE_EXE QUERY_EXE SIM_EXE PRESENT_EXE PACKAGE_FILE_EXE
set -euo pipefail
scenario=$1
shift
service_exe=$(realpath "$3") query_exe=$(realpath "$4") sim_exe=$(realpath "$5") present_exe=$(realpath "$6")
package_exe=$(realpath "$7")
source "$(dirname "$0")/lib.sh"
begin_work "packages $scenario" "$1" "$2"
log="$WORK/services.log"
boot_session "$log"
remove_leftover_service "$log"

# Inside the prefix's C: drive, changeable by its owner only.
dir=$(prefix_folder "z48 packages")
windir="C:\\z48 packages\\"
cp "$service_exe" "$dir/$SERVICE_NAME.exe"
cp "$sim_exe" "$dir/dfu-util.exe"
printf 'mode=dfu\nversion=1.0.0\nserial=SIM0001\ncfg=1\npid=51a0\npresent=yes\nworkdelay=2000\n' \
    >"$dir/dfu-sim-state.txt"

# Under Wine the creation time is the modification time: the later, the newer.
package() { # $1: version, $2: age in minutes, then package_file's write arguments after the path
    local file="orvo-vantorz48-$1.dfu"
    wine_run "$WORK" "$package_exe" write "$windir$file" "$1" "${@:3}" || fail "package $1 could not be written"
    touch -d "-$2 minutes" "$dir/$file"
}
case $scenario in
passed-over)
    package 1.0.0 50 7c3b 51a1 # usable and older than the chosen one: deleted
    package 1.1.0 40 7c3b ffff # intact, any product of ours: chosen
    package 1.2.0 30 0483 51a1 # another vendor
    package 1.3.0 20 7c3b 51a1 bad-crc
    package 1.4.0 10 7c3b 51a1 # still being copied
    package 1.5.0 5 7c3b 51a1  # intact, but every user may change it
    chmod 777 "$dir/orvo-vantorz48-1.5.0.dfu"
    # The copier holds the newest open for writing while the service starts.
    wine "$package_exe" hold "$windir"orvo-vantorz48-1.4.0.dfu 240 "$(winpath "$WORK/held")" \
        </dev/null >>"$WORK/hold.log" 2>&1 &
    wait_until 30 test -f "$WORK/held" || fail "the copy in progress could not be simulated: $(cat "$WORK/hold.log")"
    chosen=1.1.0 kept=(1.1.0 1.2.0 1.3.0 1.4.0 1.5.0) deleted=(1.0.0)
    passed=(
        "refused: Everyone may change ${windir}orvo-vantorz48-1.5.0.dfu"
        "package passed over, in use by another program: ${windir}orvo-vantorz48-1.4.0.dfu"
        "package passed over, DFU suffix CRC does not match: ${windir}orvo-vantorz48-1.3.0.dfu"
        "package passed over, DFU suffix is for another vendor: ${windir}orvo-vantorz48-1.2.0.dfu"
    )
    ;;
cut-short)
    package 1.1.0 40 7c3b 51a1 # intact and older: chosen, and kept
    package 1.2.0 20 7c3b 51a1 # created, nothing written
    : >"$dir/orvo-vantorz48-1.2.0.dfu"
    touch -d "-20 minutes" "$dir/orvo-vantorz48-1.2.0.dfu"
    package 1.3.0 10 7c3b 51a1 # the newest, its copy interrupted and closed
    truncate -s 60000 "$dir/orvo-vantorz48-1.3.0.dfu"
    touch -d "-10 minutes" "$dir/orvo-vantorz48-1.3.0.dfu"
    chosen=1.1.0 kept=(1.1.0 1.2.0 1.3.0) deleted=()
    passed=(
        "package passed over, it has no DFU suffix: ${windir}orvo-vantorz48-1.3.0.dfu"
        "package passed over, it is too short to hold a DFU suffix: ${windir}orvo-vantorz48-1.2.0.dfu"
    )
    ;;
*) fail "no scenario $scenario" ;;
esac

for pid in 51a0 51a2; do wine_run "$WORK" "$present_exe" remove "$pid" SIM0001 || true; done
wine_run "$WORK" "$present_exe" add 51a1 SIM0001 || fail "the device could not be made present"
service_command "$dir/$SERVICE_NAME.exe" install

tool="\"${windir}dfu-util.exe\""
download="doCmd updev.mode 1 cmdline is $tool -d 7c3b:51a0,7c3b:51a1 -S SIM0001 -D \"${windir}orvo-vantorz48-${chosen}.dfu\" -f -P, sleep 200000"
start_until_record "$log" "doCmd enter sleep"
engine_has "$log" "$download" || {
    records "$log" >&2
    fail "the download does not name the intact package"
}
for record in "${passed[@]}" "get targetVersion is $chosen!"; do
    engine_has "$log" "$record" || {
        records "$log" >&2
        fail "no record \"$record\""
    }
done
# One record for each package passed over, and no other.
passed_over=$(records "$log" | awk -F'\t' '$2 >= 21' | cut -f3- | grep -cE '^(package passed over, |refused: )' || true)
[ "$passed_over" -eq "${#passed[@]}" ] ||
    fail "$passed_over records of packages passed over, not one for each of the ${#passed[@]}"

# The download's pause: the package being written into the device is held.
status=0
wine "$package_exe" try-write "$windir"orvo-vantorz48-"$chosen".dfu </dev/null >/dev/null 2>&1 || status=$?
[ "$status" -eq 32 ] || fail "the chosen package opened for writing during the download (result $status, not 32)"

stop_during "$query_exe" "$log" "download pause"
for version in "${kept[@]}"; do
    [ -f "$dir/orvo-vantorz48-$version.dfu" ] || fail "package $version was deleted"
done
for version in "${deleted[@]}"; do
    [ ! -e "$dir/orvo-vantorz48-$version.dfu" ] || fail "the usable package $version, older than the chosen one, was not deleted"
done
if [ "$scenario" = cut-short ]; then
    [ "$(stat -c %s "$dir/orvo-vantorz48-1.3.0.dfu")" -eq 60000 ] || fail "the cut package was changed"
fi
# The hold ended with the service's process.
wait_until 10 wine_run "$WORK" "$package_exe" try-write "$windir"orvo-vantorz48-"$chosen".dfu ||
    fail "the chosen package is still held after the service stopped"

service_command "$dir/$SERVICE_NAME.exe" uninstall
wine_run "$WORK" "$present_exe" remove 51a1 SIM0001 || true
echo "PASS: packages $scenario"
