#!/usr/bin/env bash
# The benchmarks and their report: Google Benchmark figures natively, then under
# Wine the whole update's wall time against the floor its fixed pauses set, the
# time a run's device records take in the registry beside it, and the worker's
# wake-ups in a minute of idling. Prints every figure beside its goal.
#
# Usage: bench.sh   (from the source root; builds what it needs)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset bench >/dev/null
cmake --build --preset bench --target core_bench
build/bench/bench/core_bench --benchmark_min_time=0.3 --benchmark_repetitions=9 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true | tee build/bench/core.txt
cmake --preset windows >/dev/null
# Absolute: Wine refuses a relative WINEPREFIX.
win=$PWD/build/windows
# shellcheck source=../cmake/system_names.sh.in
source "$win/names.sh"
cmake --build --preset windows --target "$SERVICE_NAME" service_query arrival_host dfu_sim inject_arrival present_device \
    record_time
echo "== the whole update under Wine with the real pauses (about 3.5 minutes)"
bash scripts/wine_session.sh start "$win/bench-prefix"
E2E_TIMEOUT=420 bash tests/e2e/closed_loop.sh update build/bench/wine "$win/bench-prefix" \
    "$win/tests/e2e/arrival_host.exe" "$win/tests/sim/dfu_sim.exe" "$win/tests/sim/inject_arrival.exe" |
    tee build/bench/loop.txt
echo "== a run's device records in Wine's registry"
# Through a file, never a pipe: a Wine program left behind would hold a pipe open.
WINEPREFIX=$win/bench-prefix WINEDEBUG=-all wine "$win/tests/e2e/record_time.exe" 200 </dev/null \
    >build/bench/records.raw 2>/dev/null
tr -d '\r' <build/bench/records.raw | tee build/bench/records.txt
bash scripts/wine_session.sh stop "$win/bench-prefix"
echo "== the installed service with a device present at start (about 40 s)"
FIELD_TIMES=1 bash tests/e2e/field.sh build/bench/wine "$win/bench-field-prefix" "$win/src/$SERVICE_NAME.exe" \
    "$win/tests/e2e/service_query.exe" "$win/tests/sim/dfu_sim.exe" "$win/tests/sim/present_device.exe" |
    tee build/bench/field.txt
echo "== the service idle in Wine's SCM for 60 s"
bash scripts/idle.sh build/bench/wine "$win/bench-idle-prefix" "$win/src/$SERVICE_NAME.exe" \
    "$win/tests/e2e/service_query.exe" 60 | tee build/bench/idle.txt

ratio=$(awk '/^scenario update:/ {printf "%.4f", $4 / $7}' build/bench/loop.txt)
wall=$(awk '/^scenario update:/ {printf "%.2f", $4}' build/bench/loop.txt)
# A run's records for a known device, and at the bound (256 keys there and a
# new device every run: the run reads their times and removes the oldest),
# beside the whole update's wall time.
record=$(sed -n 's/^device record: \([0-9.]*\) ms a run.*/\1/p' build/bench/records.txt)
bound=$(sed -n 's/^device record: .* at the bound: \([0-9.]*\) ms a run.*/\1/p' build/bench/records.txt)
wakes=$(awk '/^idle worker wakes:/ {print $4}' build/bench/idle.txt)
# From the last record before RUNNING is reported to the listing's doCmd record.
present=$(awk '/^present device at start:/ {print $5}' build/bench/field.txt)
# The simulated tool's longest write while it printed 256 KB of progress during
# the download's 200-second pause, in the whole update with the real pauses.
longest=$(sed -n 's/^sim: .*longest-write-ms=\([0-9.]*\).*/\1/p' build/bench/loop.txt)
echo
grep '^|' build/bench/core.txt
row() { printf '| %-32s | %10s %-4s | %-14s | %-4s |\n' "$@"; }
row "whole update wall / pause floor" "$ratio" "x" "<= 1.01 x" \
    "$(awk -v r="$ratio" 'BEGIN {print (r <= 1.01) ? "met" : "MISS"}')"
row "whole update wall" "$wall" "s" "" ""
# Below one step of Wine's tick clock (about 16 ms): nothing a wall time can see.
row "device records of a run" "$record" "ms" "<= 16 ms" \
    "$(awk -v t="$record" 'BEGIN {print (t != "" && t <= 16) ? "met" : "MISS"}')"
# The worst case, a stream of new serials: a small part of a whole update.
row "device records at the bound" "$bound" "ms" "<= 0.1 % wall" \
    "$(awk -v t="$bound" -v w="$wall" 'BEGIN {print (t != "" && w != "" && t <= w) ? "met" : "MISS"}')"
row "idle worker wakes in 60 s" "$wakes" "" "0" "$([ "$wakes" -eq 0 ] && echo met || echo MISS)"
row "present device: RUNNING to listing" "$present" "s" "<= 1 s" \
    "$(awk -v t="$present" 'BEGIN {print (t != "" && t <= 1) ? "met" : "MISS"}')"
row "256 KB download: longest write" "$longest" "ms" "<= 100 ms" \
    "$(awk -v t="$longest" 'BEGIN {print (t != "" && t <= 100) ? "met" : "MISS"}')"
