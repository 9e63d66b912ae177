#!/usr/bin/env bash
# Refuses a firmware package that the service would pass over, with the
# service's own checks of a package's name and bytes (package_check, built
# natively from src/packages): no version in its name, no DFU suffix (too
# short for one, cut short, never made with one), a CRC that does not match,
# another vendor's or product's ids.
#   check_package.sh FIRMWARE.dfu
# PACKAGE_CHECK may name a built package_check; otherwise it is built with the
# native preset. Exit 0 when the package may ship, 1 when it may not, 2 when
# it could not be checked.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FIRMWARE.dfu" >&2 && exit 2; }
checker=${PACKAGE_CHECK:-}
if [ -z "$checker" ]; then
    root=$(cd "$(dirname "$0")/.." && pwd)
    if ! (cd "$root" && cmake --preset native >/dev/null &&
        cmake --build --preset native --target package_check >/dev/null) >&2; then
        echo "the package check could not be built: $1 is not shipped" >&2
        exit 2
    fi
    checker="$root/build/native/packaging/package_check"
fi
status=0
"$checker" "$1" || status=$?
case $status in
    0) ;;
    1)
        echo "REFUSED: $1 is not shipped: the service would never use it (see \"What makes a package usable\" in docs/DEPLOYMENT.md;" \
            "a package of this family needs a DFU suffix: dfu-suffix -v 7c3b -p 51a1 -a FILE)" >&2
        exit 1
        ;;
    *)
        echo "$1 could not be checked: it is not shipped" >&2
        exit 2
        ;;
esac
