#!/usr/bin/env bash
# Builds a throw-away PKI for tests: make_test_pki.sh OUTDIR
#
# Writes into OUTDIR (created if missing):
#   ca.crt ca.key ca.crl            trusted root; the CRL lists revoked.crt
#   server.crt server.key           TLS server, CN=127.0.0.1, SAN IP:127.0.0.1 DNS:localhost
#   person.{crt,key,p12}            C=ES SN=ROJO GN=MARIA serialNumber=00000000T CN=ROJO MARIA
#   entity.{crt,key,p12}            C=ES O=ACME CN=ACME serialNumber=X0000000X SN=ROJO GN=MARIA
#                                   1.3.6.1.4.1.18838.1.1=00000000T
#   expired.{crt,key,p12}           validity entirely in the past (serialNumber 11111111H)
#   revoked.{crt,key,p12}           listed in ca.crl (serialNumber 22222222J)
#   untrusted-ca.{crt,key}          a second root nobody trusts
#   untrusted.{crt,key,p12}         person cert from untrusted-ca (serialNumber 33333333P)
#   locked.p12                      person cert and key, password "secreto"
# Every other .p12 has the empty password. Running it again on a complete OUTDIR does nothing.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out=$1
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [[ -f "$out/.complete" ]]; then
  exit 0
fi
# Parallel test processes may share one OUTDIR: the first builds it, the others wait for it.
exec 9>"$out/.lock"
flock 9
if [[ -f "$out/.complete" ]]; then
  exit 0
fi

# Build in a private scratch folder so a half-finished run never looks complete.
work=$(mktemp -d "$out/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

export OPENSSL_CONF=/dev/null

# Wine's PKCS#12 import garbles an RSA key whose private exponent, CRT exponents or coefficient
# are a byte shorter than the modulus suggests (about one key in a hundred): the Windows tests
# would then sign with a broken key. Such keys are drawn again.
key() {
  while :; do
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1.key" 2>/dev/null
    openssl rsa -in "$1.key" -outform DER -traditional 2>/dev/null | openssl asn1parse -inform DER |
      awk '/prim: INTEGER/ { n++; if (match($0, / l= *[0-9]+ /)) len = substr($0, RSTART + 3, RLENGTH - 3) + 0
                             if ((n == 4 && len < 256) || (n >= 5 && len < 128)) short = 1 }
           END { exit short }' && return 0
  done
}

# A minimal "openssl ca" setup per CA: it is the only CLI path that sets arbitrary
# validity dates (for the expired cert) and keeps the CRL database.
make_ca() {
  local name=$1 subj=$2
  mkdir -p "db-$name/new"
  : >"db-$name/index.txt"
  echo "unique_subject = no" >"db-$name/index.txt.attr"
  echo 1000 >"db-$name/serial"
  echo 1000 >"db-$name/crlnumber"
  cat >"$name.cnf" <<EOF
oid_section = oids
[ oids ]
# The tax id of the person behind an entity certificate; a private OID, so the CLI needs a name for it.
entityTaxId = 1.3.6.1.4.1.18838.1.1
[ ca ]
default_ca = this_ca
[ this_ca ]
dir = $work/db-$name
database = \$dir/index.txt
new_certs_dir = \$dir/new
serial = \$dir/serial
crlnumber = \$dir/crlnumber
certificate = $work/$name.crt
private_key = $work/$name.key
default_md = sha256
default_days = 3650
default_crl_days = 3650
policy = any
copy_extensions = none
unique_subject = no
[ any ]
countryName = optional
organizationName = optional
commonName = optional
[ req ]
distinguished_name = dn
[ dn ]
[ v3_ca ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ signer ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = emailProtection, clientAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ server ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ crl ]
authorityKeyIdentifier = keyid
EOF
  key "$name"
  openssl req -config "$name.cnf" -new -x509 -key "$name.key" -subj "$subj" -days 3650 \
    -extensions v3_ca -sha256 -out "$name.crt"
}

# issue CA NAME SUBJECT EXTENSIONS [extra openssl-ca options...]
issue() {
  local ca=$1 name=$2 subj=$3 ext=$4
  shift 4
  key "$name"
  openssl req -config "$ca.cnf" -new -key "$name.key" -subj "$subj" -out "$name.csr"
  openssl ca -config "$ca.cnf" -batch -notext -preserveDN -extensions "$ext" \
    -in "$name.csr" -out "$name.crt" "$@" 2>/dev/null
}

p12() {
  openssl pkcs12 -export -in "$1.crt" -inkey "$1.key" -out "$2.p12" -passout "pass:$3"
}

make_ca ca "/C=ES/O=Kaldoven Pruebas/CN=Kaldoven Test Root"
make_ca untrusted-ca "/C=ES/O=Nadie/CN=Untrusted Test Root"

issue ca server "/CN=127.0.0.1" server
issue ca person "/C=ES/SN=ROJO/GN=MARIA/serialNumber=00000000T/CN=ROJO MARIA" signer
issue ca entity \
  "/C=ES/O=ACME/CN=ACME/serialNumber=X0000000X/SN=ROJO/GN=MARIA/entityTaxId=00000000T" signer
issue ca expired "/C=ES/SN=PASADO/GN=ANA/serialNumber=11111111H/CN=PASADO ANA" signer \
  -startdate 20200101000000Z -enddate 20210101000000Z
issue ca revoked "/C=ES/SN=BAJA/GN=LUIS/serialNumber=22222222J/CN=BAJA LUIS" signer
issue untrusted-ca untrusted "/C=ES/SN=AJENO/GN=EVA/serialNumber=33333333P/CN=AJENO EVA" signer

openssl ca -config ca.cnf -batch -revoke revoked.crt -crl_reason keyCompromise 2>/dev/null
openssl ca -config ca.cnf -batch -gencrl -crlexts crl -out ca.crl 2>/dev/null

for n in person entity expired revoked untrusted; do p12 "$n" "$n" ""; done
p12 person locked secreto

for f in ca.crt ca.key ca.crl server.crt server.key untrusted-ca.crt untrusted-ca.key \
  person.{crt,key,p12} entity.{crt,key,p12} expired.{crt,key,p12} revoked.{crt,key,p12} \
  untrusted.{crt,key,p12} locked.p12; do
  mv -f "$f" "$out/$f"
done
touch "$out/.complete"
