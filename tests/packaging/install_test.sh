#!/usr/bin/env bash
# An installation under a temporary prefix, used from elsewhere: each
# program runs from PREFIX/bin and finds its own files there (the emulator
# its scenarios, the desktop program its help document), not the source
# tree's; the pages, the completion, the menu entry and icons are in place.
# Usage: install_test.sh BUILD_DIR VERSION_LINE
build=$1
line=$2
source "$(dirname "$0")/common.sh"
prefix=$scratch

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
cd /

check_version() {  # NAME PATH
  local got
  got=$("$2" --version 2>&1)
  [ "$got" = "$1 $line" ] || fail "$2 --version printed '$got', expected '$1 $line'"
}
check_version vxctl "$prefix/bin/vxctl"
check_version vx-hubsim "$prefix/bin/vx-hubsim"
[ -x "$prefix/bin/veltrax" ] && check_version Veltrax "$prefix/bin/veltrax"
[ -x "$prefix/sbin/vxd" ] && check_version vxd "$prefix/sbin/vxd"

# The scenario by its name, from the installation: --verbose names the file.
# It ends on SIGTERM.
out=$(mktemp -p "$prefix")
"$prefix/bin/vx-hubsim" --scenario full --port 0 --verbose >/dev/null 2>"$out" &
sim=$!
for _ in $(seq 600); do
  grep -q 'scenario ' "$out" && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
kill "$sim" 2>/dev/null
wait "$sim" 2>/dev/null
loaded=$(sed -n 's/^vx-hubsim: scenario //p' "$out" | head -n1)
[ -n "$loaded" ] && [ "$(realpath -m "$loaded")" = "$(realpath "$prefix/share/veltrax/scenarios/full.json")" ] ||
  fail "vx-hubsim --scenario full did not load the installed scenario: $(head -n1 "$out")"

if [ -x "$prefix/bin/veltrax" ]; then
  [ -f "$prefix/share/doc/veltrax/Veltrax.html" ] || fail "no help document in share/doc/veltrax"
  QT_QPA_PLATFORM=offscreen "$prefix/bin/veltrax" --help 2>&1 |
    tr -d '\n ' | grep -qF "$prefix/share/doc/veltrax/Veltrax.html" ||
    fail "veltrax --help does not name the installed help document"
  for size in 16 22 24 32 48 64 128 256; do
    [ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/veltrax.png" ] || fail "no ${size}x${size} icon"
  done
  [ -f "$prefix/share/applications/veltrax.desktop" ] || fail "no desktop entry"
  [ -f "$prefix/share/man/man1/veltrax.1.gz" ] || fail "no veltrax(1)"
fi
for page in man1/vxctl.1.gz man1/vx-hubsim.1.gz; do
  [ -f "$prefix/share/man/$page" ] || fail "no $page"
done
[ -x "$prefix/sbin/vxd" ] && { [ -f "$prefix/share/man/man8/vxd.8.gz" ] || fail "no vxd(8)"; }
bash -c "source '$prefix/share/bash-completion/completions/vxctl' && complete -p vxctl" >/dev/null ||
  fail "the installed completion does not register for vxctl"

[ "$failed" = 0 ] && echo "install: every program runs from $prefix and finds its files"
exit "$failed"
