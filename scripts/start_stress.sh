#!/usr/bin/env bash
# How often Wine fails a process start under load: start_stress.exe starts
# children from parallel threads (suspended, in a job, resumed) beside a busy
# loop, in a Wine session and prefix of its own, and prints the failure rate.
# Not part of the tests' pass or fail.
#
# Usage: start_stress.sh [THREADS [STARTS]]   (from the source root; default 3 1500)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows >/dev/null
cmake --build --preset windows --target start_stress
# shellcheck source=wine_lib.sh
source scripts/wine_lib.sh
use_prefix build/windows/stress-prefix
start_session
# A copy of its own, so that a build meanwhile cannot replace the program its
# children start.
folder="$WINEPREFIX/drive_c/start stress"
mkdir -p "$folder"
cp build/windows/tests/win/start_stress.exe "$folder/"
# The load: one core kept busy the whole time.
sh -c 'while :; do :; done' &
busy=$!
trap 'kill "$busy"; end_session' EXIT
wine "$folder/start_stress.exe" "$@" </dev/null
