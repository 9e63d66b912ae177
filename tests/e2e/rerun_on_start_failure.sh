#!/usr/bin/env bash
# Runs an end-to-end script and, when it failed only because Wine failed the
# product's tool start with 1359 (the script then exits with WINE_START_FAILED,
# see lib.sh), says so and runs it once more. Any other outcome stands.
#
# Usage: rerun_on_start_failure.sh SCRIPT ARGS...
set -uo pipefail
source "$(dirname "$0")/lib.sh"
status=0
bash "$@" || status=$?
if [ "$status" -eq "$WINE_START_FAILED" ]; then
    # The script's name, and the scenario's where it takes one.
    scenario=$(basename "$1")
    [[ "${2:-/}" == */* ]] || scenario+=" $2"
    echo "retry: Wine start error 1359 in the product's tool start, running once more: $scenario"
    status=0
    bash "$@" || status=$?
fi
exit "$status"
