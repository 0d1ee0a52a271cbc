#!/usr/bin/env bash
# install_test.sh BUILD_DIR: installs the build into a temporary prefix and checks that the
# installation works as a whole: the component registers from there, and ".f64" files are
# handed to the viewer's desktop entry.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/kaldoven bin/verifyd lib/libkaldoven.so share/applications/sorvani.desktop \
  share/mime/packages/sorvani-f64.xml share/icons/hicolor/scalable/apps/sorvani.svg; do
  [[ -f $prefix/$f ]] || fail "$f not installed"
done
if [[ -f $build/bin/sorvani ]]; then
  [[ -x $prefix/bin/sorvani ]] || fail "bin/sorvani not installed"
  # The viewer's worker, where the viewer looks for it, and the user guide F1 opens.
  [[ -x $prefix/libexec/sorvani/sorvani-verifier ]] || fail "libexec/sorvani/sorvani-verifier not installed"
  [[ -f $prefix/lib/libsorvani_html.so ]] || fail "lib/libsorvani_html.so (the HTML pane's engine) not installed"
  # The viewer itself does not load the web engine: the HTML pane brings it with the first page.
  ! ldd "$prefix/bin/sorvani" | grep -q WebEngine || fail "bin/sorvani loads the web engine at start"
  [[ -f $prefix/share/doc/sorvani/user-guide.md ]] || fail "share/doc/sorvani/user-guide.md not installed"
  out=$("$prefix/libexec/sorvani/sorvani-verifier" 2>&1) && fail "the worker ran without arguments"
  grep -qF "uso: sorvani-verifier" <<<"$out" || fail "the worker does not explain its use"
fi

# `kaldoven register` with no argument finds the installed module beside its own bin folder.
out=$(SORVANI_CLASSES_ROOT=$prefix/classes.reg "$prefix/bin/kaldoven" register) || fail "register failed: $out"
grep -qxF "@=\"$prefix/lib/libkaldoven.so\"" "$prefix/classes.reg" ||
  fail "the registry does not name the installed module"

# The MIME type and the desktop entry meet: *.f64 is application/x-f64, which the entry opens.
desktop-file-validate "$prefix/share/applications/sorvani.desktop" || fail "desktop entry does not validate"
grep -qxF "Exec=sorvani %F" "$prefix/share/applications/sorvani.desktop" || fail "desktop entry Exec"
grep -qE '^[0-9]+:application/x-f64:\*\.f64$' "$prefix/share/mime/globs2" || fail "*.f64 not in the MIME globs"
grep -qF '<comment>Documento de firma digital</comment>' "$prefix/share/mime/application/x-f64.xml" ||
  fail "MIME comment"
grep -qxF "application/x-f64=sorvani.desktop;" "$prefix/share/applications/mimeinfo.cache" ||
  fail "application/x-f64 is not handed to sorvani.desktop"

[[ $failures -eq 0 ]] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all install checks passed"
