#!/bin/sh
# Starts or ends the Wine session the Windows tests run in.
# Wine's background programs inherit the standard streams of the Wine process
# that starts them; started here with all three on /dev/null, they never hold
# a pipe that CTest waits on.
# Usage: wine_session.sh start|stop PREFIX
action=$1
export WINEPREFIX="$(realpath -m "$2")"  # Wine takes only an absolute prefix
. "$(dirname "$0")/../../cmake/wine-env.sh"
case $action in
start)
    mkdir -p "$WINEPREFIX" || exit 1
    wineserver -p </dev/null >/dev/null 2>&1
    # The first run creates the prefix (several seconds) and starts the rest.
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
stop)
    wineserver -k </dev/null >/dev/null 2>&1
    exit 0
    ;;
*)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
