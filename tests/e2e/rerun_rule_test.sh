#!/usr/bin/env bash
# The rerun of a scenario whose tool start Wine failed (1359), on small
# scenarios shaped like the real ones: they source lib.sh, keep their log in
# $WORK, wait for a record and fail through fail(). Such a failure runs once
# more and says so; any other failure, or the same one twice, stands. The
# wait gives up as soon as the failed start's record is there (the scenarios
# wait up to 600 s, well past this test's time limit). No Wine is started.
#
# Usage: rerun_rule_test.sh WORK_ROOT
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_work rerun_rule "$1"
root=$WORK here=$E2E_DIR

cat >"$root/scenario.sh" <<'EOF'
# Usage: scenario.sh LIB CASE FOLDER; each run writes the records its case names.
set -euo pipefail
case_name=$2 WORK=$3/work
source "$1"
runs=$(($(cat "$3/runs" 2>/dev/null || echo 0) + 1))
echo "$runs" >"$3/runs"
rm -rf "$WORK"
mkdir -p "$WORK"
log="$WORK/host.log"
record() { # a record as Wine's debug channels carry it
    printf '0024:0028:fixme:advapi:ReportEventW (0xcafe,0x0001,0x0000,0x00000018,0,1,0,0x0,0x0)\n' >>"$log"
    printf '0024:0028:err:eventlog:ReportEventW L"%s"\n' "$1" >>"$log"
}
case $case_name in
passes) record "return for latest build!" ;;
once) [ "$runs" -eq 1 ] && record "CreateProcess failed, error code is 1359" || record "return for latest build!" ;;
twice) record "CreateProcess failed, error code is 1359" ;;
other) record "CreateProcess failed, error code is 2" ;;
alike) record "CreateProcess failed, error code is 13590" ;;
esac
if [ "$case_name" = other ] || [ "$case_name" = alike ]; then
    fail "the records differ"  # the other failures fail at their checks
fi
wait_for_record 600 "$log" has_record "$log" "return for latest build!" || fail "no record"
echo "PASS: $case_name"
EOF

failures=0
# check CASE EXIT RUNS RETRY_LINES
check() {
    local folder="$root/$1" status=0
    mkdir -p "$folder"
    bash "$here/rerun_on_start_failure.sh" "$root/scenario.sh" "$here/lib.sh" "$1" "$folder" \
        >"$folder/out" 2>&1 || status=$?
    local runs retries
    runs=$(cat "$folder/runs")
    retries=$(grep -c "^retry: Wine start error 1359 in the product's tool start" "$folder/out" || true)
    if [ "$status" -ne "$2" ] || [ "$runs" -ne "$3" ] || [ "$retries" -ne "$4" ]; then
        echo "FAILED: $1: exit $status (wanted $2), runs $runs (wanted $3), retry lines $retries (wanted $4)"
        sed 's/^/  /' "$folder/out"
        failures=$((failures + 1))
    else
        echo "ok: $1: exit $status, runs $runs, retry lines $retries"
    fi
}
check passes 0 1 0
check once 0 2 1
check twice 75 2 1
check other 1 1 0
check alike 1 1 0
[ "$failures" -eq 0 ] && echo "PASS: rerun rule"
