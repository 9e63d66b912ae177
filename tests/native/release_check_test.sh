#!/usr/bin/env bash
# The release refuses a firmware package that the service would pass over, and
# ships one that dfu-suffix made for the family: check_package.sh on its own
# (a table of packages) and build_msi.sh given one (no MSI for a refused one,
# the package inside the MSI for a good one, its tables as check_msi_tables.sh
# wants them, a component code of its own for each package's name). No Wine.
#
# Usage: release_check_test.sh WORK PACKAGE_CHECK   (the system's names in the environment)
set -euo pipefail
work=$1
PACKAGE_CHECK=$(realpath "$2")
export PACKAGE_CHECK
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2 && exit 1; }
rm -rf "$work" && mkdir -p "$work" && cd "$work"

body() { head -c 5000 /dev/urandom >"$1"; }
suffixed() { # $1: file, $2: vendor, $3: product
    body "$1"
    dfu-suffix -v "$2" -p "$3" -a "$1" >suffix.log 2>&1 || fail "dfu-suffix: $(cat suffix.log)"
}
mkdir good none cut empty damaged appended vendor product noversion orvo-vantorz48-3.0.0
suffixed good/orvo-vantorz48-2.0.0.dfu 7c3b 51a1
body none/orvo-vantorz48-2.0.0.dfu
suffixed cut/orvo-vantorz48-2.0.0.dfu 7c3b 51a1
truncate -s -5 cut/orvo-vantorz48-2.0.0.dfu
: >empty/orvo-vantorz48-2.0.0.dfu
suffixed damaged/orvo-vantorz48-2.0.0.dfu 7c3b 51a1
printf 'X' | dd of=damaged/orvo-vantorz48-2.0.0.dfu bs=1 seek=$((5000 + 8)) conv=notrunc status=none
suffixed appended/orvo-vantorz48-2.0.0.dfu 7c3b 51a1
printf '\n' >>appended/orvo-vantorz48-2.0.0.dfu
suffixed vendor/orvo-vantorz48-2.0.0.dfu 0483 51a1
suffixed product/orvo-vantorz48-2.0.0.dfu 7c3b df11
suffixed noversion/firmware.dfu 7c3b 51a1
# A folder named like a package lends no version to a package without one.
suffixed orvo-vantorz48-3.0.0/firmware.dfu 7c3b 51a1

# folder, exit code, the service's record for it (empty: none)
while read -r folder expected record; do
    package=$(find "$folder" -name '*.dfu')
    status=0
    bash "$root/packaging/check_package.sh" "$package" >out.txt 2>err.txt || status=$?
    [ "$status" -eq "$expected" ] || fail "$folder: exit $status, not $expected: $(cat out.txt err.txt)"
    if [ -n "$record" ]; then
        grep -qxF "the service would pass this package over: $record: $package" err.txt ||
            fail "$folder: no record \"$record: $package\" in: $(cat err.txt)"
        grep -q '^REFUSED: ' err.txt || fail "$folder: no REFUSED line in: $(cat err.txt)"
    else
        grep -qF "package usable: $package" out.txt || fail "$folder: not said usable: $(cat out.txt err.txt)"
    fi
done <<'TABLE'
good 0
none 1 package passed over, it has no DFU suffix
cut 1 package passed over, it has no DFU suffix
empty 1 package passed over, it is too short to hold a DFU suffix
damaged 1 package passed over, it has no DFU suffix
appended 1 package passed over, it has no DFU suffix
vendor 1 package passed over, DFU suffix is for another vendor
product 1 package passed over, DFU suffix is for another product
noversion 1 Failed to get version from DFU file
orvo-vantorz48-3.0.0 1 Failed to get version from DFU file
TABLE
status=0
bash "$root/packaging/check_package.sh" missing/orvo-vantorz48-2.0.0.dfu >/dev/null 2>err.txt || status=$?
[ "$status" -eq 2 ] || fail "a missing package: exit $status, not 2"

# build_msi.sh: stand-ins for the executable and the custom actions are enough
# for wixl; the check comes before it.
printf 'MZ' >service.exe
printf 'MZ' >actions.dll
printf 'MZ' >dfu-util.exe
status=0
bash "$root/packaging/build_msi.sh" refused.msi 1.0.0 service.exe actions.dll dfu-util.exe \
    none/orvo-vantorz48-2.0.0.dfu >msi.log 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "build_msi.sh with a package without a suffix: exit $status: $(cat msi.log)"
grep -q '^REFUSED: ' msi.log || fail "build_msi.sh did not say why: $(cat msi.log)"
if [ -e refused.msi ] || [ -e refused.msi.stage ]; then fail "build_msi.sh left an MSI or its stage behind"; fi
bash "$root/packaging/build_msi.sh" shipped.msi 1.0.0 service.exe actions.dll dfu-util.exe \
    good/orvo-vantorz48-2.0.0.dfu >msi.log 2>&1 || fail "build_msi.sh refused a good package: $(cat msi.log)"
msiinfo export shipped.msi File >files.txt || fail "the MSI cannot be read"
grep -q 'orvo-vantorz48-2.0.0.dfu' files.txt || fail "the package is not in the MSI: $(cat files.txt)"
# A package shipped passes the table check (its own feature among them), and a
# package of another name is another component.
bash "$root/packaging/check_msi_tables.sh" shipped.msi >tables.log 2>&1 || fail "tables: $(cat tables.log)"
mkdir next && cp good/orvo-vantorz48-2.0.0.dfu next/orvo-vantorz48-2.1.0.dfu
bash "$root/packaging/build_msi.sh" next.msi 1.0.0 service.exe actions.dll dfu-util.exe \
    next/orvo-vantorz48-2.1.0.dfu >msi.log 2>&1 || fail "build_msi.sh refused a good package: $(cat msi.log)"
component() { msiinfo export "$1" Component | tr -d '\r' | awk -F'\t' '$1 == "FirmwareComponent" { print $2 }'; }
[ -n "$(component shipped.msi)" ] || fail "no firmware component"
[ "$(component shipped.msi)" != "$(component next.msi)" ] || fail "another package, the same component code"
bash "$root/packaging/build_msi.sh" again.msi 1.0.0 service.exe actions.dll dfu-util.exe \
    good/orvo-vantorz48-2.0.0.dfu >msi.log 2>&1 || fail "build_msi.sh refused a good package: $(cat msi.log)"
[ "$(component shipped.msi)" = "$(component again.msi)" ] || fail "the same package, another component code"
echo "PASS: release check"
