#!/usr/bin/env bash
# The lab kit as CI runs it: unzipped into a folder on the C: drive of a Wine
# prefix of its own, as a lab engineer unzips it on a PC, and run with
# `wine cmd /c lab.cmd` in a session of its own, which none of the shared
# session's tests can meet. Passes when `lab.cmd --list` lists every program's
# tests and `lab.cmd` exits 0 with a table in which every program has its
# results and, under Wine, no test skipped but a Windows-only one, each with
# its reason. First, no test program or helper of the kit may name the build
# tree (a path to a built file compiled in, narrow or wide), which a PC would
# not have; the source files they name in their messages do no harm. The
# service and the MSI are left out: they are the release's own, and their
# debugging sections name the folders they were built in.
# Usage: kit_under_wine.sh KIT.zip PREFIX
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 KIT.zip PREFIX" >&2 && exit 2; }
zip=$(realpath "$1")
# shellcheck source=../../scripts/wine_lib.sh
source "$(dirname "$0")/../../scripts/wine_lib.sh"
use_prefix "$2"
# Passed, it leaves no prefix behind (see end_session_at_exit).
export DROP_PREFIX_WHEN_PASSED=1

boot_session /dev/null -all
lab=$(prefix_folder lab)
(cd "$lab" && cmake -E tar xf "$zip") || fail "cannot unzip $zip"
kit=$lab/OrvoZ48Lab
[ -f "$kit/lab.cmd" ] || fail "no lab.cmd at the top of the kit's folder"
# holds FILE TEXT: the file holds the text, as bytes or as UTF-16.
holds() {
    perl -0777 -ne 'BEGIN { $text = shift; $wide = join("", map { $_ . "\0" } split //, $text) }
        $found = 1 if index($_, $text) >= 0 || index($_, $wide) >= 0; END { exit !$found }' "$2" "$1"
}
root=$(cd "$(dirname "$0")/../.." && pwd)
: "${SERVICE_NAME:?CTest gives the names of the system}"
for file in "$kit"/*.exe; do
    [ "$file" != "$kit/$SERVICE_NAME.exe" ] || continue
    ! holds "$file" "$root/build/" || fail "${file##*/} names $root/build/: the kit must not need the build machine"
done
mapfile -t programs < <(sed -n 's/^\([^# ][^ ]*\)\.exe .*/\1/p' "$kit/lab_suites.txt")
[ "${#programs[@]}" -gt 0 ] || fail "lab_suites.txt lists no program"

# run_lab SECONDS FILE [ARGUMENTS]: lab.cmd through cmd, at most that long
# (together below CTest's limit, so that the session's end still runs), its
# output into the file (never a pipe: a program left running would hold it);
# prints its status.
run_lab() {
    local status=0
    timeout --kill-after=10 "$1" wine cmd /c "$(winpath "$kit/lab.cmd")" "${@:3}" </dev/null >"$2" \
        2>>"$lab/wine-stderr.log" || status=$?
    echo "$status"
}

status=$(run_lab 200 "$lab/list.txt" --list)
[ "$status" -eq 0 ] || { cat "$lab/list.txt" && fail "lab.cmd --list exited with $status"; }
for program in "${programs[@]}"; do
    grep -q "^== $program.exe" "$lab/list.txt" || fail "lab.cmd --list did not list $program"
done

begin=$SECONDS
status=$(run_lab 2000 "$lab/run.txt")
tr -d '\r' <"$lab/run.txt" >"$lab/table.txt"
cat "$lab/table.txt"
echo "the kit ran in $((SECONDS - begin)) s"
[ "$status" -eq 0 ] || fail "lab.cmd exited with $status (results in $kit/results)"
grep -q '^PASSED: [0-9]* passed, 0 failed, [0-9]* skipped' "$lab/table.txt" || fail "no PASSED line"
for program in "${programs[@]}"; do
    grep -q "^$program  *[^ ]" "$lab/table.txt" || fail "no row of $program in the table"
    compgen -G "$kit/results/$program.*.xml" >/dev/null || fail "no XML of $program's tests"
done
# Under Wine only the Windows-only tests may skip, each with its reason.
skips=$(awk '/^Skipped, each with its reason:/ { on = 1; next }
    on && /^$/ { on = 0 }
    on && /^  [^ ]/ { test = $0; getline; if ($0 !~ /^    Windows only: ./) print test " skipped with: " $0 }' \
    "$lab/table.txt")
[ -z "$skips" ] || fail "skipped under Wine without being Windows-only:"$'\n'"$skips"
grep -q '^    Windows only: ' "$lab/table.txt" || fail "no Windows-only test skipped under Wine"
echo "PASS: lab kit"
