# Sourced by the fixture scripts. fixture_begin OUTDIR makes OUTDIR and, unless a complete fixture
# is there already, leaves the caller in a private scratch folder below it ($work, removed on exit)
# so that a half-finished run never looks complete. Parallel test processes may share one OUTDIR:
# the first builds it, the others wait for it and then find it complete. $out is OUTDIR, absolute.
fixture_begin() {
  out=$1
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  if [[ -f "$out/.complete" ]]; then
    exit 0
  fi
  exec 9>"$out/.lock"
  flock 9
  if [[ -f "$out/.complete" ]]; then
    exit 0
  fi
  work=$(mktemp -d "$out/.work.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cd "$work"
}
