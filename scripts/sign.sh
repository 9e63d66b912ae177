#!/usr/bin/env bash
# Signs Windows files in place with osslsigncode (Authenticode, SHA-256).
#   SIGN_PFX=signer.pfx SIGN_PFX_PASSWORD=... sign.sh FILE...
# SIGN_TIMESTAMP_URL, when set, names an RFC 3161 timestamp server, so the
# signatures stay valid after the certificate expires.
set -euo pipefail
: "${SIGN_PFX:?SIGN_PFX names the PFX file to sign with}"
[ -f "$SIGN_PFX" ] || { echo "no such PFX file: $SIGN_PFX" >&2; exit 1; }
# The password goes through a file only this user can read, never a command line.
passfile=$(mktemp)
trap 'rm -f "$passfile" "$passfile.signed"' EXIT
chmod 600 "$passfile"
printf '%s' "${SIGN_PFX_PASSWORD:-}" >"$passfile"
timestamp=()
[ -n "${SIGN_TIMESTAMP_URL:-}" ] && timestamp=(-ts "$SIGN_TIMESTAMP_URL")
for file in "$@"; do
    rm -f "$passfile.signed"
    osslsigncode sign -pkcs12 "$SIGN_PFX" -readpass "$passfile" -h sha256 -n "Orvo Z48 Update" \
        "${timestamp[@]}" -in "$file" -out "$passfile.signed" >/dev/null
    mv "$passfile.signed" "$file"
    echo "signed: $file"
done
