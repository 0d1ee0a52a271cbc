#!/usr/bin/env bash
# demo_test.sh SOURCE_DIR BIN_DIR: runs scripts/demo --no-viewer twice in a temporary demo folder
# and checks what it leaves there.
set -euo pipefail
src=$1
bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir=$work/demo
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_line() { # OUTPUT TEXT
  grep -qxF -- "    $2" <<<"$1" || fail "missing result line '$2'"
}
service_port() { sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/verifyd.out"; }
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

person="00 NOMBRE ROJO MARIA - NIF 00000000T"
entity="00 ENTIDAD ACME - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T"

# ---- first run ----
out=$("$src/scripts/demo" --bin "$bin" --dir "$dir" --port 0 --no-viewer 2>"$work/err") ||
  { cat "$work/err" >&2; fail "first run failed"; }
echo "$out"
expect_line "$out" "$person"
expect_line "$out" "$entity"
# The inbox folder holds every kind on purpose: five valid, four not.
grep -qxF "  9 contenedores: 5 válidos, 4 no válidos, 0 sin verificar" <<<"$out" ||
  fail "the inbox folder did not verify as made"
grep -qxF "  $dir/facturas/factura_FAC-0042.f64" <<<"$out" || fail "PDF container path not printed"

port=$(service_port)
[[ -n $port ]] || fail "no service port recorded"
[[ -z $port ]] || ! answers "$port" || fail "the verification service still answers on $port after the demo"

# The containers carry the documents' own names and bytes.
for doc in factura_FAC-0042.pdf factura_FAC-0050.html; do
  f64=$dir/facturas/${doc%.*}.f64
  [[ $(sed -n 2p "$f64" | tr -d '\r') == "$doc" ]] || fail "$f64 does not name $doc"
  cmp -s "$dir/documentos/$doc" "$dir/verificados/${doc%.*}" || fail "$doc did not come back unchanged"
done

# The invoices are real documents: a one-page PDF with its figures, a self-contained HTML page.
info=$(pdfinfo "$dir/documentos/factura_FAC-0042.pdf") || fail "pdfinfo cannot read the PDF invoice"
grep -qE '^Pages: +1$' <<<"$info" || fail "PDF invoice is not one page"
text=$(pdftotext "$dir/documentos/factura_FAC-0042.pdf" -)
for want in FACTURA FAC-0042 00000000T "200,00 €" "42,00 €" "242,00 €"; do
  grep -qF -- "$want" <<<"$text" || fail "PDF invoice lacks '$want'"
done
html=$(cat "$dir/documentos/factura_FAC-0050.html")
for want in FAC-0050 X0000000X "300,00 €" "63,00 €" "363,00 €"; do
  grep -qF -- "$want" <<<"$html" || fail "HTML invoice lacks '$want'"
done
for banned in "<script" "src=" "href=" "url(" "http://" "https://" "<link" "<img" "<iframe" "@import"; do
  ! grep -qiF -- "$banned" <<<"$html" || fail "HTML invoice holds '$banned'"
done

# The demo's folders are for this user alone: nobody else may read a decoded invoice or plant a
# link where one will be written.
while IFS= read -r -d '' folder; do
  mode=$(stat -c %a "$folder")
  [[ $mode == 700 ]] || fail "$folder has mode $mode, not 700"
done < <(find "$dir" -type d -print0)

# Settings and registration in the demo folder only.
ini=$dir/config/kaldoven/kaldoven.ini
grep -qxF "URL=https://127.0.0.1:$port/sincertificados" "$ini" || fail "kaldoven.ini has the wrong URL"
grep -qxF "CAFILE=$dir/pki/ca.crt" "$ini" || fail "kaldoven.ini has the wrong CAFILE"
module=$(grep -A1 -F 'InprocServer32]' "$dir/config/sorvani/classes.reg" | sed -n 's/^@="\(.*\)"$/\1/p')
[[ $module == */libkaldoven.so && -f $module ]] || fail "the component is not registered in the demo's registry"
if [[ -f $src/viewer/erp/schema/sqlite.sql && -f $src/viewer/erp/schema/demo_data.sql ]]; then
  grep -qF "DATABASE=$dir/erp.sqlite" "$dir/config/sorvani/Sorvex.INI" || fail "Sorvex.INI lacks the database"
  [[ $(sqlite3 "$dir/erp.sqlite" "SELECT COUNT(*) FROM tbcRegistrosIVA WHERE NIF = '00000000T'") -gt 0 ]] ||
    fail "the demo ERP database has no entry of the demo signer"
fi

# ---- second run: same folder, the PKI kept, the rest made afresh; the caller's own component
# settings do not leak in ----
ca_before=$(sha256sum <"$dir/pki/ca.crt")
touch "$dir/facturas/stale.f64"
out=$(KALDOVEN_URL=https://127.0.0.1:9/nada KALDOVEN_CAFILE=/nonexistent \
  "$src/scripts/demo" --bin "$bin" --dir "$dir" --port 0 --no-viewer 2>"$work/err") ||
  { cat "$work/err" >&2; fail "second run failed"; }
expect_line "$out" "$person"
expect_line "$out" "$entity"
[[ $(sha256sum <"$dir/pki/ca.crt") == "$ca_before" ]] || fail "the second run made a new PKI"
[[ ! -e $dir/facturas/stale.f64 ]] || fail "the second run kept a stale container"

# ---- the viewer, when it is built: it must start on the demo container and keep running ----
if [[ -x $bin/sorvani ]]; then
  DEMO_HEADLESS=1 DEMO_HEADLESS_SECONDS=15 "$src/scripts/demo" --bin "$bin" --dir "$dir" --port 0 \
    >"$work/out" 2>&1 || { cat "$work/out" >&2; fail "the viewer did not keep running offscreen"; }
fi

# Without a display and without DEMO_HEADLESS the demo says a desktop is needed.
if [[ -x $bin/sorvani ]]; then
  if env -u DISPLAY -u WAYLAND_DISPLAY -u DEMO_HEADLESS "$src/scripts/demo" --bin "$bin" --dir "$dir" \
    --port 0 >"$work/out" 2>&1; then
    fail "the demo ran without a display"
  fi
  grep -qF "needs a desktop session" "$work/out" || fail "no message about the desktop session"
fi

[[ $failures -eq 0 ]] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all demo checks passed"
