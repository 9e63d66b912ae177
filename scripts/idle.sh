#!/usr/bin/env bash
# The service running in Wine's SCM with nothing arriving: how often does its
# worker thread wake? The worker names itself "update worker", and Wine passes
# thread names on to Linux, so the thread is the task of the service process
# whose /proc comm is that name; its voluntary context switches are read at
# the start and the end of the minute.
#
# Usage: idle.sh WORK_ROOT PREFIX SERVICE_EXE QUERY_EXE [SECONDS]   (for bench.sh)
# Prints: idle worker wakes: N in S s
set -euo pipefail
service_exe=$(realpath "$3") query_exe=$(realpath "$4")
seconds=${5:-60}
# shellcheck source=wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"
begin_work idle "$1" "$2"

boot_session "$WORK/services.log"
remove_leftover_service "$WORK/services.log"
bin=$(prefix_folder "z48 idle/bin")
cp "$service_exe" "$bin/$SERVICE_NAME.exe"

service_command "$bin/$SERVICE_NAME.exe" install
sc_start || fail "sc start"
wait_until 30 state_is "$query_exe" 4 || fail "not running"

worker_task() {
    local pid task
    for pid in $(service_pids); do
        for task in /proc/"$pid"/task/*; do
            [ "$(cat "$task/comm" 2>/dev/null)" = "update worker" ] && echo "$task" && return 0
        done
    done
    return 1
}
wait_until 30 worker_task >/dev/null || fail "no thread named \"update worker\""
task=$(worker_task)
switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status"; }
sleep 2  # past start-up
before=$(switches)
sleep "$seconds"
after=$(switches)

wine sc.exe stop "$SERVICE_NAME" </dev/null >/dev/null 2>&1 || true
wait_until 30 state_is "$query_exe" 1 || true
wine "$bin/$SERVICE_NAME.exe" uninstall </dev/null >/dev/null 2>&1 || true
echo "idle worker wakes: $((after - before)) in $seconds s (task ${task#/proc/})"
