#!/usr/bin/env bash
# Static analysis of both builds with clang-tidy (the checks in .clang-tidy):
# the native core (the portable code with the fake platform), and, as MinGW
# builds them, the Win32 side (src/platform/win32), the service (src/service)
# and the MSI's actions (packaging/), read with --target=x86_64-w64-windows-gnu
# and MinGW's libstdc++ headers. Each build's compile commands come from a
# configure of its own (build/tidy-native, build/tidy-windows). Fails on any
# finding; a finding is fixed, or suppressed where it stands with its reason
# (NOLINT(check): why).
#
# Usage: clang_tidy.sh [JOBS]   (clang-tidy 14; two jobs by default)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-2}
out=build/tidy
mkdir -p "$out"

cmake --preset native -B build/tidy-native -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$out/native-configure.log"
cmake --preset windows -B build/tidy-windows -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$out/windows-configure.log"

# The sources of one build below the given folders, one a line.
sources() { # $1: build folder, then folders relative to the checkout
    local build=$1
    shift
    python3 - "$PWD" "$build/compile_commands.json" "$@" <<'PY'
import json, sys
root, commands, folders = sys.argv[1], sys.argv[2], sys.argv[3:]
files = {entry["file"] for entry in json.load(open(commands))}
print("\n".join(sorted(f for f in files if any(f.startswith(f"{root}/{d}/") for d in folders))))
PY
}

sources build/tidy-native src >"$out/native.files"
sources build/tidy-windows src/platform/win32 src/service packaging >"$out/windows.files"
cxx_folders=(/usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++)
cxx=${cxx_folders[0]}

status=0
xargs -P "$jobs" -n 4 clang-tidy --quiet -p build/tidy-native <"$out/native.files" >"$out/native.txt" 2>"$out/native.err" ||
    status=1
xargs -P "$jobs" -n 4 clang-tidy --quiet -p build/tidy-windows --extra-arg=--target=x86_64-w64-windows-gnu \
    "--extra-arg=-isystem$cxx" "--extra-arg=-isystem$cxx/x86_64-w64-mingw32" "--extra-arg=-isystem$cxx/backward" \
    <"$out/windows.files" >"$out/windows.txt" 2>"$out/windows.err" || status=1
findings=$(cat "$out/native.txt" "$out/windows.txt" | grep -cE '(warning|error):' || true)
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    grep -hE '(warning|error):' "$out/native.txt" "$out/windows.txt" "$out/native.err" "$out/windows.err" >&2 || true
    echo "clang-tidy: $findings findings (all of it in $out/)" >&2
    exit 1
fi
echo "== clang-tidy: $(wc -l <"$out/native.files") native and $(wc -l <"$out/windows.files") Windows sources clean"
