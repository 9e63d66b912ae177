#!/usr/bin/env bash
# Signs copies of the executable and of an MSI with a throwaway self-signed
# certificate made here, through the release's signing script, and checks both
# signatures with osslsigncode; an unsigned file must fail the same check. The
# password comes from a file or from the environment, and the signing tool
# never sees it in its environment; the script's temporary files go when it
# ends; without a timestamp server it says NOT TIMESTAMPED.
#
# Usage: signing.sh WORK_ROOT SERVICE_EXE MSI
set -euo pipefail
exe=$(realpath "$2") msi=$(realpath "$3")
source "$(dirname "$0")/lib.sh"
sign="$E2E_DIR/../../scripts/sign.sh"
begin_work signing "$1"
cd "$WORK"

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
    -subj "/CN=Throwaway test signer/O=Orvo" -addext "extendedKeyUsage=codeSigning" \
    -addext "keyUsage=digitalSignature" >openssl.log 2>&1 || fail "certificate: $(cat openssl.log)"
openssl pkcs12 -export -inkey key.pem -in cert.pem -out signer.pfx -passout pass:'throw away' \
    >>openssl.log 2>&1 || fail "PFX: $(cat openssl.log)"
printf 'throw away\n' >password.txt

# osslsigncode as the script finds it on PATH: it notes what it was given in
# its environment, then signs.
mkdir -p bin tmp
real=$(command -v osslsigncode)
printf '#!/bin/sh\nenv >>"%s/tool.env"\nexec "%s" "$@"\n' "$WORK" "$real" >bin/osslsigncode
chmod +x bin/osslsigncode
signing() { PATH="$WORK/bin:$PATH" TMPDIR="$WORK/tmp" SIGN_PFX=signer.pfx bash "$sign" "$@"; }

verify() { # every file named must carry a valid signature
    for file in "$@"; do
        osslsigncode verify -CAfile cert.pem -in "$file" >"$file.verify" 2>&1 || fail "$file: $(cat "$file.verify")"
        grep -q "^Signature verification: ok" "$file.verify" || fail "$file: $(cat "$file.verify")"
    done
}

cp "$exe" service.exe
cp "$msi" package.msi
cp "$exe" unsigned.exe
cp "$exe" from-environment.exe
SIGN_PFX_PASSWORD_FILE=password.txt signing service.exe package.msi >sign.log 2>&1 || fail "signing: $(cat sign.log)"
verify service.exe package.msi
grep -q "^NOT TIMESTAMPED" sign.log || fail "no NOT TIMESTAMPED: $(cat sign.log)"
SIGN_PFX_PASSWORD='throw away' signing from-environment.exe >environment.log 2>&1 ||
    fail "signing with SIGN_PFX_PASSWORD: $(cat environment.log)"
verify from-environment.exe
! grep -q "SIGN_PFX_PASSWORD=\|throw away" tool.env || fail "the signing tool saw the password in its environment"
[ -z "$(ls -A tmp)" ] || fail "temporary files left: $(ls -A tmp)"

! osslsigncode verify -CAfile cert.pem -in unsigned.exe >unsigned.verify 2>&1 || fail "an unsigned file verified"
# A wrong password signs nothing.
printf 'wrong' >wrong.txt
! SIGN_PFX_PASSWORD_FILE=wrong.txt signing unsigned.exe >wrong.log 2>&1 || fail "signed with a wrong password"
cmp -s "$exe" unsigned.exe || fail "a failed signing changed the file"
[ -z "$(ls -A tmp)" ] || fail "a failed signing left temporary files: $(ls -A tmp)"
echo "PASS: signing"
