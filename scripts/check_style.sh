#!/usr/bin/env bash
# The habits of the house, checked in seconds before any build: every tracked
# C++ file as clang-format writes it (.clang-format), and every tracked shell
# script clean by shellcheck at all its levels, the files it sources followed.
# Fails on the first finding of either and prints them all.
#
# Usage: check_style.sh   (clang-format and shellcheck installed; `./run test` runs it first)
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.h.in')
# Shell scripts by their ending or by their first line.
scripts=()
while IFS= read -r file; do
    case $file in
    *.sh | *.sh.in) scripts+=("$file") ;;
    *) [ -f "$file" ] && head -n 1 "$file" | grep -qE '^#!.*[/ ](ba)?sh$' && scripts+=("$file") ;;
    esac
done < <(git ls-files)

status=0
clang-format --dry-run -Werror "${sources[@]}" || status=1
shellcheck --external-sources --source-path=SCRIPTDIR "${scripts[@]}" || status=1
[ "$status" -eq 0 ] || { echo "style: the findings above fail the run" >&2 && exit 1; }
echo "== style: ${#sources[@]} C++ files as clang-format writes them, ${#scripts[@]} shell scripts clean"
