# shellcheck shell=sh
# The Wine environment of every build, test and script: source it (sh or bash).
# A caller's own WINEDEBUG or WINEDLLOVERRIDES is kept, so a developer can trace.
export WINEARCH=win64
# -all also keeps Debian's wrapper from printing its hint on stderr.
export WINEDEBUG="${WINEDEBUG:--all}"
# No crash dialogs or debugger reports in a child's output; no Mono/Gecko setup.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winedbg.exe=d;mscoree=d;mshtml=d}"
