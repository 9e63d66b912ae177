#!/usr/bin/env bash
# The release: the executable, its deployment guide and the fleet policy's
# administrative template (PolicyDefinitions/, for a Group Policy Central
# Store or an Intune import) zipped, the MSI (with the given DFU tool and
# firmware package in it), and the lab kit carrying this release's executable
# and MSI (docs/LAB.md), in build/release.
# Signed when SIGN_PFX names a PFX file (its password in the file
# SIGN_PFX_PASSWORD_FILE names, or in SIGN_PFX_PASSWORD; optional
# SIGN_TIMESTAMP_URL, see sign.sh).
#
# Usage: release.sh [DFU_UTIL_EXE [FIRMWARE.dfu]]   (paths from the source root;
#        `./run release` installs what it needs first)
set -euo pipefail
# A password given in the environment goes into a file only this user can
# read, and out of the environment of everything started from here.
if [ -n "${SIGN_PFX_PASSWORD:-}" ] && [ -z "${SIGN_PFX_PASSWORD_FILE:-}" ]; then
    private=$(mktemp -d)
    trap 'rm -rf "$private"' EXIT
    (umask 077 && printf '%s' "$SIGN_PFX_PASSWORD" >"$private/password")
    export SIGN_PFX_PASSWORD_FILE="$private/password"
fi
unset SIGN_PFX_PASSWORD
cd "$(dirname "$0")/.."
[ $# -le 2 ] || { echo "usage: $0 [DFU_UTIL_EXE [FIRMWARE.dfu]]" >&2 && exit 2; }
extras=("$@")
for extra in "${extras[@]}"; do
    [ -f "$extra" ] || { echo "no such file: $extra" >&2 && exit 2; }
done
# A package the service would pass over is refused before anything is built;
# build_msi.sh checks it again with the checker built here.
if [ $# -eq 2 ]; then
    bash packaging/check_package.sh "$2"
    export PACKAGE_CHECK="$PWD/build/native/packaging/package_check"
fi

cmake --preset windows >/dev/null
# shellcheck source=../cmake/system_names.sh.in
source build/windows/names.sh
cmake --build --preset windows --target "$SERVICE_NAME" msi_actions
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
out=build/release
rm -rf "$out" && mkdir -p "$out/$SERVICE_NAME"
exe="$out/$SERVICE_NAME/$SERVICE_NAME.exe"
cp "build/windows/src/$SERVICE_NAME.exe" docs/DEPLOYMENT.md "$out/$SERVICE_NAME/"
mkdir -p "$out/$SERVICE_NAME/PolicyDefinitions/en-US"
cp packaging/admx/OrvoZ48Update.admx "$out/$SERVICE_NAME/PolicyDefinitions/"
cp packaging/admx/en-US/OrvoZ48Update.adml "$out/$SERVICE_NAME/PolicyDefinitions/en-US/"
cp build/windows/packaging/msi_actions.dll "$out/"
signed=no
if [ -n "${SIGN_PFX:-}" ]; then
    bash scripts/sign.sh "$exe" "$out/msi_actions.dll"
    signed=yes
fi
(cd "$out" && cmake -E tar cf "$SERVICE_NAME.zip" --format=zip "$SERVICE_NAME")
msi="$out/OrvoZ48Update-$version.msi"
bash packaging/build_msi.sh "$msi" "$version" "$exe" "$out/msi_actions.dll" "${extras[@]}"
rm "$out/msi_actions.dll"
[ "$signed" = yes ] && bash scripts/sign.sh "$msi"
# The lab kit as CI runs it, with this release's executable and MSI in it.
cmake --build --preset windows --target lab_kit
cp -r build/windows/tests/lab/OrvoZ48Lab "$out/"
# The test build's own package goes; the lab's failing-upgrade and tables-only
# packages, made for the Windows-only proofs, stay.
rm "$out"/OrvoZ48Lab/OrvoZ48Update-*.msi
cp "$exe" "$msi" "$out/OrvoZ48Lab/"
(cd "$out" && cmake -E tar cf OrvoZ48Lab.zip --format=zip OrvoZ48Lab && rm -r OrvoZ48Lab)
echo "release package: $out/$SERVICE_NAME.zip"
echo "MSI $version: $msi${extras[*]:+ (with ${extras[*]##*/})}"
echo "lab kit: $out/OrvoZ48Lab.zip (docs/LAB.md)"
if [ $# -eq 2 ]; then
    # What ApprovedFirmware and BlockedFirmware name it by, as Get-FileHash prints it.
    digest=$(sha256sum "$2" | cut -d' ' -f1)
    echo "firmware ${2##*/}: SHA-256 ${digest^^}"
fi
if [ "$signed" = no ]; then
    echo "UNSIGNED: the executable and the MSI carry no signature (set SIGN_PFX and SIGN_PFX_PASSWORD_FILE to sign)"
fi
