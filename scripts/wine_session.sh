#!/usr/bin/env bash
# Starts or ends the Wine session that the Windows tests, the scenarios through
# the test host and the benchmark share (see start_session in wine_lib.sh).
# Usage: wine_session.sh start|stop PREFIX
set -euo pipefail
source "$(dirname "$0")/wine_lib.sh"
[ $# -eq 2 ] || { echo "usage: $0 start|stop PREFIX" >&2 && exit 2; }
use_prefix "$2"
case $1 in
start) start_session ;;
stop) end_session ;;
*)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
