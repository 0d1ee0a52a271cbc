#!/usr/bin/env bash
# wine_driver.sh STEP: one step of the Windows build's tests, in a throw-away Wine prefix.
#
#   setup       makes the prefix and the test PKI, installs and registers KALDOVEN.dll (regsvr32),
#               imports the signer's PKCS#12 into "MY" and the CA into "Root", starts verifyd on
#               loopback and points %APPDATA%\kaldoven\kaldoven.ini at it
#   registry    every key and value registration writes (reg query)
#   jscript     client_test.js through cscript: FIRMA, VERIFICA and failure lines, late bound
#   vbscript    client_test.vbs, the same
#   c_client    com_client_test.exe: vtable, IDispatch, class factory, resources
#   signature   kaldoven.exe firma under Wine; the container and its signature checked with OpenSSL;
#               VERIFICA into new folders, and firma and verifica on a full disk
#   unregister  regsvr32 /u removes the keys; the class can no longer be created
#   cleanup     stops verifyd and the prefix's wineserver, removes everything
#
# Environment (ctest sets it): KALDOVEN_WINE_STATE (a folder of its own), KALDOVEN_WINDOWS_BIN,
# KALDOVEN_LINUX_BIN (verifyd), KALDOVEN_SOURCE_DIR.
set -euo pipefail

state=${KALDOVEN_WINE_STATE:?}
win_bin=${KALDOVEN_WINDOWS_BIN:?}
linux_bin=${KALDOVEN_LINUX_BIN:?}
src=${KALDOVEN_SOURCE_DIR:?}

export WINEPREFIX=$state/prefix
export WINEDEBUG=-all
# No Mono or Gecko prompts, no display: nothing here opens a window.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Arguments and paths cross into Wine as UTF-8; Wine's own ANSI code page stays 1252.
export LC_ALL=C.UTF-8

pki=$state/pki
docs=$state/docs
install_dir="$WINEPREFIX/drive_c/Program Files/Kaldoven"
module='C:\Program Files\Kaldoven\KALDOVEN.dll'
clsid='{F171A6DF-F517-4ACB-A7DF-D8B8AE79D710}'
libid='{945828E2-9262-460E-9E10-46F3BE9A14A3}'
document=$docs/factura_año.pdf
signer_line="00 NOMBRE ROJO MARIA - NIF 00000000T"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed; the last Windows program said:" >&2
    grep -v 'wine32\|multiarch\|dpkg --add-architecture\|apt-get install' "$state/wine.err" >&2 || true
    exit 1
  fi
  echo "all checks passed"
}

win() { winepath -w "$1" 2>/dev/null; }
# Runs a Windows program of the prefix; carriage returns of its output dropped.
run() { wine "$@" </dev/null 2>"$state/wine.err" | tr -d '\r'; }

# ---------------------------------------------------------------------------------------------

setup() {
  cleanup  # what an interrupted run may have left
  mkdir -p "$state" "$docs" "$install_dir"
  [[ -x $linux_bin/verifyd ]] || { echo "no verifyd in $linux_bin: build the release preset first" >&2; exit 1; }
  bash "$src/tests/support/make_test_pki.sh" "$pki"

  # A wineserver of the prefix's own, detached from ctest's output, that outlives the gaps between
  # the steps; cleanup stops it, or it ends a minute after the last Windows process.
  wineserver -p60 </dev/null >/dev/null 2>&1
  wineboot -i </dev/null >"$state/wineboot.log" 2>&1
  cp "$win_bin/KALDOVEN.dll" "$win_bin/kaldoven.exe" "$install_dir/"
  run regsvr32 /s "$module" || { echo "regsvr32 failed" >&2; exit 1; }

  openssl x509 -in "$pki/ca.crt" -outform DER -out "$pki/ca.der"
  run "$win_bin/store_fixture.exe" add-root "$(win "$pki/ca.der")"
  run "$win_bin/store_fixture.exe" import-pfx "$(win "$pki/person.p12")"

  "$linux_bin/verifyd" --listen 127.0.0.1:0 --cert "$pki/server.crt" --key "$pki/server.key" \
    --trust "$pki/ca.crt" --crl "$pki/ca.crl" </dev/null >"$state/verifyd.out" 2>"$state/verifyd.err" &
  echo $! >"$state/verifyd.pid"
  local port=""
  for _ in $(seq 300); do  # up to 30 s on a loaded machine
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$state/verifyd.out")
    [[ -n $port ]] && break
    kill -0 "$(cat "$state/verifyd.pid")" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n $port ]] || { cat "$state/verifyd.err" >&2; echo "verifyd did not start" >&2; exit 1; }
  # Wine's WinINet matches no IP address against a certificate: the name is localhost.
  local appdata
  appdata=$(run cmd /c 'echo %APPDATA%')
  mkdir -p "$(winepath -u "$appdata")/kaldoven"
  printf '[VERIFICA]\r\nURL=https://localhost:%s/sincertificados\r\n' "$port" \
    >"$(winepath -u "$appdata")/kaldoven/kaldoven.ini"

  # The document to sign (its name is not plain ASCII), and a container whose signature does not
  # fit its document any more.
  head -c 3000 /dev/urandom >"$document"
  printf 'otra factura' >"$docs/other.txt"
  local line
  line=$(run "$install_dir/kaldoven.exe" firma "$(win "$docs/other.txt")" 00000000T "$(win "$docs/other.f64")") || true
  [[ $line == "$signer_line" ]] || { echo "kaldoven.exe firma: $line" >&2; exit 1; }
  awk -v doc="$(base64 -w0 "$document")" 'NR == 5 { print doc "\r"; next } { print }' "$docs/other.f64" \
    >"$docs/tampered.f64"
  echo "prefix ready; verifyd on port $port"
}

# Key, value name (empty: the default value), expected data ("-" for a key without a value).
registry_entries() {
  local cls="HKCR\\CLSID\\$clsid"
  cat <<EOF
HKCR\\KALDOVEN.KaldovenCtl.1||KaldovenCtl Class
HKCR\\KALDOVEN.KaldovenCtl.1\\CLSID||$clsid
HKCR\\KALDOVEN.KaldovenCtl||KaldovenCtl Class
HKCR\\KALDOVEN.KaldovenCtl\\CLSID||$clsid
HKCR\\KALDOVEN.KaldovenCtl\\CurVer||KALDOVEN.KaldovenCtl.1
$cls||KaldovenCtl Class
$cls\\ProgID||KALDOVEN.KaldovenCtl.1
$cls\\VersionIndependentProgID||KALDOVEN.KaldovenCtl
$cls\\Programmable||-
$cls\\InprocServer32||$module
$cls\\InprocServer32|ThreadingModel|Apartment
$cls\\Control||-
$cls\\ToolboxBitmap32||$module, 102
$cls\\MiscStatus||0
$cls\\MiscStatus\\1||132497
$cls\\TypeLib||$libid
$cls\\Version||1.0
HKCR\\TypeLib\\$libid\\1.0||KALDOVEN 1.0 Type Library
HKCR\\TypeLib\\$libid\\1.0\\0\\win32||$module
HKCR\\TypeLib\\$libid\\1.0\\HELPDIR||C:\\Program Files\\Kaldoven
EOF
}

# Every key below the four roots registration writes, as `reg query /s` lists them, in one file.
dump_registry() {
  : >"$state/registry.txt"
  local root
  for root in 'HKCR\KALDOVEN.KaldovenCtl.1' 'HKCR\KALDOVEN.KaldovenCtl' "HKCR\\CLSID\\$clsid" "HKCR\\TypeLib\\$libid"; do
    run reg query "$root" /s >>"$state/registry.txt" 2>/dev/null || true
  done
}

# The value lines listed under KEY in the dump; status 1 when the key is not there.
key_values() {
  KEY=${1/HKCR/HKEY_CLASSES_ROOT} awk '
    /^HKEY_/ { inside = (tolower($0) == tolower(ENVIRON["KEY"])); if (inside) found = 1; next }
    inside && /REG_/ { print }
    END { exit !found }' "$state/registry.txt"
}

registry() {
  dump_registry
  local key name want values
  while IFS='|' read -r key name want; do
    values=$(key_values "$key") || { fail "$key is missing"; continue; }
    if [[ $want == "-" ]]; then
      [[ -z $values ]] || fail "$key has a value: $values"
    elif [[ -z $name ]]; then
      grep -qxF "    (Default)    REG_SZ    $want" <<<"$values" || fail "$key: want \"$want\", got: $values"
    else
      grep -qxF "    $name    REG_SZ    $want" <<<"$values" || fail "$key\\$name: want \"$want\", got: $values"
    fi
  done < <(registry_entries)
  finish
}

script_client() { # SCRIPT
  local out status=0
  out=$(run cscript //nologo "$(win "$win_bin/$1")" "$(win "$document")" "$(win "$docs/$1.f64")" \
    "$(win "$docs/$1 out/document")" "$(win "$docs/tampered.f64")" "$signer_line" "$signer_line") ||
    status=$?
  [[ -n $out ]] && echo "$out"
  [[ $status -eq 0 ]] || fail "$1 exited with $status"
  [[ $(tail -n1 <<<"$out") == "all checks passed" ]] || fail "$1 did not run to its end"
  [[ -f "$docs/$1 out/document" ]] && cmp -s "$document" "$docs/$1 out/document" ||
    fail "VERIFICA did not write the document back"
  finish
}

c_client() {
  local out status=0
  out=$(run "$win_bin/com_client_test.exe" registered "$(win "$document")" 00000000T \
    "$(win "$docs/c_client.f64")" "$(win "$docs/c_client out/document")" "$signer_line" "$signer_line") ||
    status=$?
  echo "$out"
  [[ $status -eq 0 ]] || fail "com_client_test exited with $status"
  finish
}

# kaldoven.exe firma in a time zone far from UTC; then OpenSSL checks what Wine signed.
signature() {
  local container=$docs/signature.f64 line before after
  before=$(date -u +%s)
  line=$(TZ=America/Caracas run "$install_dir/kaldoven.exe" firma "$(win "$document")" 00000000t \
    "$(win "$container")") || fail "kaldoven.exe firma exited with an error"
  after=$(date -u +%s)
  [[ $line == "$signer_line" ]] || fail "kaldoven.exe firma printed: $line"

  # The name line in Windows-1252: "ñ" is the one byte F1.
  [[ $(sed -n 2p "$container") == $'factura_a\xf1o.pdf\r' ]] || fail "file name line: $(sed -n 2p "$container" | od -c)"
  [[ $(wc -l <"$container") -eq 9 ]] || fail "the container is not nine lines"
  sed -n 5p "$container" | tr -d '\r' | base64 -d >"$state/document.out"
  cmp -s "$document" "$state/document.out" || fail "FACB64 is not the document"
  sed -n 8p "$container" | tr -d '\r' | base64 -d >"$state/signature.der"

  # Detached, over the 40-character uppercase SHA-1 text of the document.
  sha1sum "$document" | cut -c1-40 | tr a-f A-F | tr -d '\n' >"$state/digest.txt"
  openssl cms -verify -binary -inform DER -in "$state/signature.der" -content "$state/digest.txt" \
    -CAfile "$pki/ca.crt" -out /dev/null 2>"$state/cms.err" || fail "openssl cms -verify: $(cat "$state/cms.err")"

  local dump attributes
  dump=$(openssl cms -cmsout -print -inform DER -in "$state/signature.der")
  attributes=$(sed -n '/signedAttrs:/,/signatureAlgorithm:/p' <<<"$dump")
  [[ $(grep -c 'algorithm: sha1 (1.3.14.3.2.26)' <<<"$dump") -ge 2 ]] || fail "digest algorithm is not SHA-1"
  [[ $(grep -c 'subject: C=ES, SN=ROJO' <<<"$dump") -eq 1 ]] || fail "not exactly the signer's certificate"
  [[ $(grep -c '^ *subject: ' <<<"$dump") -eq 1 ]] || fail "more certificates than the signer's"
  grep -A1 'crls:' <<<"$dump" | grep -q '<ABSENT>' || fail "the message carries CRLs"
  grep -q 'eContent: <ABSENT>' <<<"$dump" || fail "the content is not detached"
  for attribute in contentType messageDigest signingTime 'S/MIME Capabilities'; do
    grep -q "object: $attribute" <<<"$attributes" || fail "no $attribute attribute"
  done
  [[ $(grep -c 'object: ' <<<"$attributes") -eq 4 ]] || fail "other signed attributes than the four"
  # The capabilities: one sequence, RC2-CBC with the INTEGER 40 (hex 28).
  [[ $(grep -c 'prim: *OBJECT' <<<"$attributes") -eq 1 ]] || fail "more capabilities than one"
  grep -q 'OBJECT *:rc2-cbc' <<<"$attributes" || fail "the capability is not RC2-CBC"
  grep -q 'INTEGER *:28$' <<<"$attributes" || fail "RC2-CBC's parameter is not 40"
  grep -A1 'unsignedAttrs:' <<<"$dump" | grep -q '<ABSENT>' || fail "the signature has unsigned attributes"

  # signingTime is a UTCTime of now in UTC, not of the local time zone.
  local when signed
  when=$(grep -A2 'object: signingTime' <<<"$dump" | sed -n 's/.*UTCTIME:\(.*\)$/\1/p')
  signed=$(date -u -d "$when" +%s 2>/dev/null || echo 0)
  ((signed >= before - 2 && signed <= after + 2)) || fail "signingTime $when is not now in UTC"

  # Folders are made one level at a time at each "\"; a path that starts with "\" is refused.
  line=$(run "$install_dir/kaldoven.exe" verifica "$(win "$container")" "$(win "$state/new/deeper/doc.pdf")") || true
  [[ $line == "$signer_line" ]] || fail "verifica into new folders: $line"
  cmp -s "$document" "$state/new/deeper/doc.pdf" || fail "verifica did not write into new folders"
  line=$(run "$install_dir/kaldoven.exe" verifica "$(win "$container")" '\\server\share\doc.pdf') || true
  [[ $line == "20 No se ha podido grabar la factura en la ruta indicada." ]] || fail "network path: $line"

  # A full disk (files limited to 1 KiB): the 20 and 04 lines, the earlier files as they were and
  # no temporary left; then a write that fits replaces the earlier document.
  local full=$state/full
  mkdir -p "$full"
  printf 'old copy' >"$full/doc.pdf"
  printf 'old container' >"$full/doc.f64"
  line=$(trap '' XFSZ && ulimit -f 1 && run "$install_dir/kaldoven.exe" verifica "$(win "$container")" \
    "$(win "$full/doc.pdf")") || true
  [[ $line == "20 No se ha podido grabar la factura en la ruta indicada." ]] || fail "verifica on a full disk: $line"
  line=$(trap '' XFSZ && ulimit -f 1 && run "$install_dir/kaldoven.exe" firma "$(win "$document")" 00000000T \
    "$(win "$full/doc.f64")") || true
  [[ $line == "04 No se ha podido grabar el fichero de firma en la ruta indicada." ]] || fail "firma on a full disk: $line"
  [[ $(cat "$full/doc.pdf") == "old copy" && $(cat "$full/doc.f64") == "old container" ]] ||
    fail "a failed write changed the earlier file"
  line=$(run "$install_dir/kaldoven.exe" verifica "$(win "$container")" "$(win "$full/doc.pdf")") || true
  cmp -s "$document" "$full/doc.pdf" || fail "verifica did not replace the earlier document: $line"
  [[ $(ls -A "$full") == $'doc.f64\ndoc.pdf' ]] || fail "files left beside the targets: $(ls -A "$full")"

  # KALDOVEN_URL wins over the settings file: here a port where nothing listens.
  line=$(KALDOVEN_URL=https://localhost:9/sincertificados KALDOVEN_CONNECT_TIMEOUT=5 \
    run "$install_dir/kaldoven.exe" verifica "$(win "$container")" "$(win "$state/unused")") || true
  [[ $line == "17 "* ]] || fail "KALDOVEN_URL did not take effect: $line"
  [[ ! -e $state/unused ]] || fail "VERIFICA wrote a document without an answer"
  finish
}

unregister() {
  run regsvr32 /u /s "$module" || fail "regsvr32 /u failed"
  dump_registry
  local key name want
  while IFS='|' read -r key name want; do
    ! key_values "$key" >/dev/null || fail "$key is still there"
  done < <(registry_entries)
  run reg query 'HKCR\CLSID' /ve >/dev/null || fail "HKCR\\CLSID itself was removed"
  run "$win_bin/com_client_test.exe" unregistered || fail "the class can still be created"

  # kaldoven.exe register and unregister call the same entry points.
  run "$install_dir/kaldoven.exe" register >/dev/null || fail "kaldoven.exe register failed"
  dump_registry
  key_values "HKCR\\CLSID\\$clsid\\InprocServer32" | grep -qF "$module" || fail "kaldoven.exe register wrote no class"
  run "$install_dir/kaldoven.exe" unregister >/dev/null || fail "kaldoven.exe unregister failed"
  dump_registry
  ! key_values "HKCR\\CLSID\\$clsid" >/dev/null || fail "kaldoven.exe unregister left the class"
  finish
}

cleanup() {
  if [[ -f $state/verifyd.pid ]]; then
    kill "$(cat "$state/verifyd.pid")" 2>/dev/null || true
  fi
  [[ -d $WINEPREFIX ]] && wineserver -k 2>/dev/null || true
  rm -rf "$state"
}

case ${1:-} in
  setup | registry | c_client | signature | unregister | cleanup) "$1" ;;
  jscript) script_client client_test.js ;;
  vbscript) script_client client_test.vbs ;;
  *)
    echo "usage: $0 setup|registry|jscript|vbscript|c_client|signature|unregister|cleanup" >&2
    exit 2
    ;;
esac
