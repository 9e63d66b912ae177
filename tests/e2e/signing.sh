#!/usr/bin/env bash
# Signs copies of the executable and of an MSI with a throwaway self-signed
# certificate made here, through the release's signing script, and checks both
# signatures with osslsigncode; an unsigned file must fail the same check.
#
# Usage: signing.sh WORK_ROOT SERVICE_EXE MSI
set -euo pipefail
work=$(realpath -m "$1")/signing
exe=$(realpath "$2") msi=$(realpath "$3")
sign="$(cd "$(dirname "$0")/../.." && pwd)/scripts/sign.sh"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
rm -rf "$work" && mkdir -p "$work" && cd "$work"

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
    -subj "/CN=Throwaway test signer/O=Orvo" -addext "extendedKeyUsage=codeSigning" \
    -addext "keyUsage=digitalSignature" >openssl.log 2>&1 || fail "certificate: $(cat openssl.log)"
openssl pkcs12 -export -inkey key.pem -in cert.pem -out signer.pfx -passout pass:'throw away' \
    >>openssl.log 2>&1 || fail "PFX: $(cat openssl.log)"

cp "$exe" service.exe
cp "$msi" package.msi
cp "$exe" unsigned.exe
SIGN_PFX=signer.pfx SIGN_PFX_PASSWORD='throw away' bash "$sign" service.exe package.msi >sign.log 2>&1 ||
    fail "signing: $(cat sign.log)"
for file in service.exe package.msi; do
    osslsigncode verify -CAfile cert.pem -in "$file" >"$file.verify" 2>&1 || fail "$file: $(cat "$file.verify")"
    grep -q "^Signature verification: ok" "$file.verify" || fail "$file: $(cat "$file.verify")"
done
! osslsigncode verify -CAfile cert.pem -in unsigned.exe >unsigned.verify 2>&1 || fail "an unsigned file verified"
# A wrong password signs nothing.
! SIGN_PFX=signer.pfx SIGN_PFX_PASSWORD=wrong bash "$sign" unsigned.exe >wrong.log 2>&1 || fail "signed with a wrong password"
cmp -s "$exe" unsigned.exe || fail "a failed signing changed the file"
echo "PASS: signing"
