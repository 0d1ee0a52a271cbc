#!/usr/bin/env bash
# Builds the NSS databases and SoftHSM2 tokens of the signing tests from the test PKI:
#   make_test_stores.sh PKI_DIR OUTDIR
#
# Writes into OUTDIR (created if missing):
#   nss-open/      NSS sql: database without a password: the person's key and certificate
#   nss-locked/    NSS sql: database with the password "clave": the entity's key and certificate
#   tokens/        SoftHSM2 token folder with two tokens, each key imported sensitive and not
#                  extractable, its certificate beside it under the same CKA_ID:
#                    "Persona"  user PIN 1234: the person's key and certificate
#                    "Entidad"  user PIN 5678: the entity's key and certificate
#   tokens-firma/  one token the same way, "Firma", user PIN 4321: the person's key marked
#                  always-authenticate (a PIN for every signature, as qualified signature keys)
# Tests copy tokens/ before use (SoftHSM writes to its token files) and point SOFTHSM2_CONF at a
# file naming the copy. Running it again on a complete OUTDIR does nothing.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 PKI_DIR OUTDIR" >&2
  exit 2
fi
pki=$(cd "$1" && pwd)
source "$(dirname "$0")/fixture_folder.sh"
fixture_begin "$2"
export OPENSSL_CONF=/dev/null

softhsm=/usr/lib/softhsm/libsofthsm2.so

# NSS databases, filled by pk12util as a browser's import would.
mkdir nss-open nss-locked
certutil -N --empty-password -d sql:nss-open
pk12util -i "$pki/person.p12" -d sql:nss-open -W "" >/dev/null
printf 'clave\n' >nss-password
certutil -N -f nss-password -d sql:nss-locked
pk12util -i "$pki/entity.p12" -d sql:nss-locked -W "" -k nss-password >/dev/null

# SoftHSM2 tokens in private folders: use_tokens FOLDER makes the next tokens go there.
export SOFTHSM2_CONF=$work/softhsm2.conf
use_tokens() {
  mkdir "$1"
  printf '%s\n' "directories.tokendir = $work/$1" "objectstore.backend = file" "log.level = ERROR" \
    "slots.removable = false" >"$SOFTHSM2_CONF"
}

# token LABEL PIN NAME [extra pkcs11-tool key options]
token() {
  local label=$1 pin=$2 name=$3
  shift 3
  softhsm2-util --init-token --free --label "$label" --so-pin 87654321 --pin "$pin" >/dev/null
  openssl pkcs8 -topk8 -nocrypt -in "$pki/$name.key" -outform DER -out "$name.p8"
  openssl x509 -in "$pki/$name.crt" -outform DER -out "$name.der"
  local p11=(pkcs11-tool --module "$softhsm" --token-label "$label" --login --pin "$pin")
  "${p11[@]}" --write-object "$name.p8" --type privkey --id 01 --label "$name" --usage-sign --sensitive "$@" \
    >/dev/null
  "${p11[@]}" --write-object "$name.der" --type cert --id 01 --label "$name" >/dev/null
}
use_tokens tokens
token Persona 1234 person
token Entidad 5678 entity
use_tokens tokens-firma
token Firma 4321 person --always-auth

mv nss-open nss-locked tokens tokens-firma "$out/"
touch "$out/.complete"
