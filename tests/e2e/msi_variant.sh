#!/usr/bin/env bash
# Makes a test's variant of a built MSI: a copy with actions of the execute
# sequence dropped (the package as it was without them), and with an action
# that fails at a given place (a deferred action of the package's own DLL
# whose data is empty, so it fails the installation there).
#   msi_variant.sh IN.msi OUT.msi [--drop ACTION]... [--fail SEQUENCE CONDITION]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 IN.msi OUT.msi [--drop ACTION]... [--fail SEQUENCE CONDITION]" >&2 && exit 2; }
in=$1 out=$2
shift 2
cp "$in" "$out.part"
query() { msibuild "$out.part" -q "$1"; }
while [ $# -gt 0 ]; do
    case $1 in
    --drop)
        query "DELETE FROM \`InstallExecuteSequence\` WHERE \`Action\` = '$2'"
        shift 2
        ;;
    --fail)
        # Deferred (0x400), not impersonated (0x800): CheckInstallFolder
        # without data fails ("CustomActionData is empty").
        query "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('FailHere', $((1 | 0x400 | 0x800)), 'MsiActionsDll', 'CheckInstallFolder')"
        query "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('FailHere', '$3', $2)"
        shift 3
        ;;
    *) echo "unknown option $1" >&2 && exit 2 ;;
    esac
done
mv "$out.part" "$out"
