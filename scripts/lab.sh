#!/usr/bin/env bash
# The lab kit for a real PC (docs/LAB.md): build/lab/OrvoZ48Lab.zip, the
# Windows test programs with what they start, the MSI, and the runner that
# lab.cmd starts.
# Usage: lab.sh   (`./run lab` installs what it needs first)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset windows >/dev/null
cmake --build --preset windows --target lab_kit
mkdir -p build/lab
cp build/windows/tests/lab/OrvoZ48Lab.zip build/lab/
echo "lab kit: build/lab/OrvoZ48Lab.zip (unzip it on the PC and run lab.cmd in an administrator prompt; see docs/LAB.md)"
