#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset) and runs each one, one after the
# other, on a copy of its seed corpus; the committed corpus is never written.
#   fuzz/run.sh [EXECUTIONS]     executions per target, 10000000 by default
# Prints target, executions, findings (crash, leak, timeout and out-of-memory
# files) and seconds per target; exits non-zero when anything was found.
# Inputs, findings and logs stay in build/fuzz/runs/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-10000000}
case "$runs" in
'' | *[!0-9]*) echo "usage: $0 [EXECUTIONS]" >&2; exit 2 ;;
esac

# shellcheck source=../scripts/debian_packages.sh
source scripts/debian_packages.sh
install_missing cmake clang libclang-rt-14-dev libssl-dev

echo "== fuzz: configure and build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# The targets as CMake read them from fuzz/targets.cmake.
mapfile -t targets <build/fuzz/fuzz/targets.txt
runs_dir=$PWD/build/fuzz/runs
rows=()
total_findings=0
for target in "${targets[@]}"; do
    work=$runs_dir/$target
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/findings"
    cp fuzz/corpus/"$target"/* "$work/corpus/"
    echo "== $target: $runs executions"
    start=$(date +%s.%N)
    status=0
    "$PWD/build/fuzz/fuzz/$target" -runs="$runs" -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$work/findings/" "$work/corpus" >"$work/log" 2>&1 || status=$?
    seconds=$(awk -v start="$start" -v end="$(date +%s.%N)" 'BEGIN { printf "%.1f", end - start }')
    # "Done N runs" on a clean finish; otherwise the last status line's count.
    executions=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$work/log" | tail -n 1)
    [ -n "$executions" ] || executions=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$work/log" | tail -n 1)
    findings=$(find "$work/findings" -type f \( -name 'crash-*' -o -name 'leak-*' \
        -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    # A failing run that left no file (a broken build, a bad option) counts too.
    if [ "$status" -ne 0 ] && [ "$findings" -eq 0 ]; then findings=1; fi
    if [ "$findings" -gt 0 ]; then
        echo "   findings in $work/findings/, log in $work/log"
        tail -n 30 "$work/log"
    fi
    total_findings=$((total_findings + findings))
    rows+=("$(printf '%-26s %12s %9s %10s' "$target" "${executions:-0}" "$findings" "$seconds")")
done

echo
printf '%-26s %12s %9s %10s\n' target executions findings seconds
for row in "${rows[@]}"; do echo "$row"; done
[ "$total_findings" -eq 0 ]
