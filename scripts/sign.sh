#!/usr/bin/env bash
# Signs Windows files in place with osslsigncode (Authenticode, SHA-256).
#   SIGN_PFX=signer.pfx SIGN_PFX_PASSWORD_FILE=password.txt sign.sh FILE...
# The PFX's password is read from the file SIGN_PFX_PASSWORD_FILE names (its
# whole content, a trailing newline dropped); SIGN_PFX_PASSWORD is still taken
# when no file is named, but never handed on to another program.
# SIGN_TIMESTAMP_URL, when set, names an RFC 3161 timestamp server, so the
# signatures stay valid after the certificate expires; without it the script
# says NOT TIMESTAMPED.
set -euo pipefail
password=${SIGN_PFX_PASSWORD:-}
unset SIGN_PFX_PASSWORD  # no program started from here sees it
: "${SIGN_PFX:?SIGN_PFX names the PFX file to sign with}"
[ -f "$SIGN_PFX" ] || { echo "no such PFX file: $SIGN_PFX" >&2; exit 1; }

# Every file of ours in a folder only this user can read, removed on any exit.
private=$(mktemp -d)
trap 'rm -rf "$private"' EXIT
chmod 700 "$private"
passfile="$private/password"
if [ -n "${SIGN_PFX_PASSWORD_FILE:-}" ]; then
    [ -r "$SIGN_PFX_PASSWORD_FILE" ] || { echo "cannot read SIGN_PFX_PASSWORD_FILE: $SIGN_PFX_PASSWORD_FILE" >&2; exit 1; }
    password=$(cat "$SIGN_PFX_PASSWORD_FILE")
fi
# The password reaches the signing tool through a file, never a command line.
(umask 077 && printf '%s' "$password" >"$passfile")
password=""

timestamp=()
if [ -n "${SIGN_TIMESTAMP_URL:-}" ]; then
    timestamp=(-ts "$SIGN_TIMESTAMP_URL")
else
    echo "NOT TIMESTAMPED: no SIGN_TIMESTAMP_URL; the signatures stop being valid when the certificate expires"
fi
for file in "$@"; do
    osslsigncode sign -pkcs12 "$SIGN_PFX" -readpass "$passfile" -h sha256 -n "Orvo Z48 Update" \
        "${timestamp[@]}" -in "$file" -out "$private/signed" >/dev/null
    mv "$private/signed" "$file"
    echo "signed: $file"
done
