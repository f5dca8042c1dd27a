#!/usr/bin/env bash
# Installs the packages made by scripts/package.sh on this machine with apt,
# uses the installed programs from /usr as an operator would (versions,
# manual pages, completion, menu entry, a session against the emulator, the
# service), and removes the packages again, whatever the outcome.
# Usage: scripts/package-check.sh [PACKAGE_DIR]   (default build/pkg/packages)
# Runs as root or through sudo.
set -uo pipefail
dir=$(cd "${1:-$(dirname "$0")/../build/pkg/packages}" && pwd) || exit 1
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

debs=("$dir"/*.deb)
names=()
for deb in "${debs[@]}"; do names+=("$(dpkg-deb -f "$deb" Package)"); done
version=$(dpkg-deb -f "${debs[0]}" Version)

as_veltrax() {
  if [ -n "$SUDO" ]; then sudo -u veltrax "$@"; else runuser -u veltrax -- "$@"; fi
}
failed=0
fail() { echo "FAIL: $*"; failed=1; }
work=$(mktemp -d)
pids=()
installed=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "$installed" ] && $SUDO apt-get purge -y -qq "${names[@]}" >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

for name in "${names[@]}"; do
  if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed"; then
    echo "package-check: $name is installed already; not touching this machine's copy"
    trap - EXIT
    rm -rf "$work"
    exit 1
  fi
done
installed=1
$SUDO apt-get install -y -qq --no-install-recommends "${debs[@]}" >/dev/null 2>&1 || { fail "apt-get install"; exit 1; }
cd "$work" || exit 1

# The programs from /usr, each with the packages' version.
programs=(/usr/bin/vxctl /usr/bin/vx-hubsim)
[[ " ${names[*]} " == *" veltrax "* ]] && programs+=(/usr/bin/veltrax)
[[ " ${names[*]} " == *" veltrax-daemon "* ]] && programs+=(/usr/sbin/vxd)
for program in "${programs[@]}"; do
  name=${program##*/}
  [ "$(command -v "$name")" = "$program" ] || fail "$name is not found as $program"
  label=$name
  [ "$name" = veltrax ] && label=Veltrax  # the desktop program names itself
  got=$("$name" --version 2>&1)
  [[ $got == "$label "*"(build $version)" ]] || fail "$name --version printed '$got'"
done

# Every manual page through man, as `man vxctl` finds it.
for page in /usr/share/man/man*/vx*.gz /usr/share/man/man1/veltrax.1.gz; do
  [ -f "$page" ] || continue
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
man -w vxctl >/dev/null 2>&1 || fail "man vxctl finds no page"

# Completion where bash-completion looks for it.
bash -c 'source /usr/share/bash-completion/completions/vxctl && complete -p vxctl' >/dev/null ||
  fail "the completion does not register for vxctl"

if [[ " ${names[*]} " == *" veltrax "* ]]; then
  desktop-file-validate /usr/share/applications/veltrax.desktop || fail "desktop entry"
  [ -f /usr/share/icons/hicolor/48x48/apps/veltrax.png ] || fail "no 48x48 menu icon"
  QT_QPA_PLATFORM=offscreen veltrax --help 2>&1 | grep -q '/usr/share/doc/veltrax/Veltrax.html' ||
    fail "veltrax --help does not name the installed help document"
  [ -f /usr/share/doc/veltrax/Veltrax.html ] || fail "no installed help document"
fi

# The emulator's shipped scenario found by its name, and a session with it.
coproc SIM { exec vx-hubsim --scenario full --port 0 --control-port 0 2>/dev/null; }
pids+=("$SIM_PID")
ready=""
read -r -t 60 ready <&"${SIM[0]}"
if [[ $ready =~ ^ready\ port=([0-9]+)\ control=([0-9]+) ]]; then
  port=${BASH_REMATCH[1]}
  control=${BASH_REMATCH[2]}
  export VX_SNMP_PORT=$port
  mkdir -p log
  vxctl agents add lab --ip 127.0.0.1 --community public --all >/dev/null || fail "vxctl agents add"
  vxctl balance lab --mode passive --interval 1 --polls 2 >/dev/null 2>&1 || fail "vxctl balance"
  ls lab\ *.dat >/dev/null 2>&1 || fail "the session left no data file"
  vx-hubsim control "$control" shutdown >/dev/null
  unset VX_SNMP_PORT
else
  fail "vx-hubsim --scenario full did not start: '$ready'"
fi

# The service: through its unit where systemd runs, else by hand.
if [[ " ${names[*]} " == *" veltrax-daemon "* ]]; then
  getent passwd veltrax >/dev/null || fail "no veltrax system user"
  [ "$(stat -c %U /var/lib/veltrax 2>/dev/null)" = veltrax ] || fail "/var/lib/veltrax is not the service's"
  # Setgid, the group's: its admins manage the agents without sudo.
  for d in /var/lib/veltrax /var/lib/veltrax/log; do
    [ "$(stat -c '%G %a' "$d" 2>/dev/null)" = "veltrax 2770" ] || fail "$d is not setgid 2770, group veltrax"
  done
  if [ -d /run/systemd/system ] && systemctl cat vxd.service >/dev/null 2>&1; then
    as_veltrax vxctl --dir /var/lib/veltrax agents add demo --ip 1.1.1.1 --all >/dev/null ||
      fail "vxctl agents add as the service's user"
    $SUDO systemctl start vxd.service || fail "systemctl start vxd"
    systemctl is-active --quiet vxd.service || fail "vxd is not active"
    $SUDO systemctl stop vxd.service
    $SUDO rm -f /var/lib/veltrax/Agents.cfg
  else
    mkdir -p svc/log
    (cd svc && vxctl agents add demo --ip 1.1.1.1 --all >/dev/null)
    coproc VXD { exec vxd --dir svc --listen 127.0.0.1:0 2>/dev/null; }
    vxd_pid=$VXD_PID
    pids+=("$vxd_pid")
    ready=""
    read -r -t 60 ready <&"${VXD[0]}"
    if [[ $ready =~ ^ready\ listen=([0-9.]+):([0-9]+) ]]; then
      exec 3<>"/dev/tcp/${BASH_REMATCH[1]}/${BASH_REMATCH[2]}"
      printf 'GET /healthz HTTP/1.0\r\nHost: localhost\r\n\r\n' >&3
      status=$(head -n1 <&3)
      exec 3>&-
      [[ $status == *" 200"* || $status == *" 503"* ]] || fail "vxd /healthz answered '$status'"
      kill -TERM "$vxd_pid"
      wait "$vxd_pid"
      rc=$?
      [ "$rc" = 0 ] || fail "vxd ended with status $rc after SIGTERM"
    else
      fail "vxd did not start: '$ready'"
    fi
  fi
fi

# Removed again: nothing of the programs is left in /usr.
cd /
$SUDO apt-get purge -y -qq "${names[@]}" >/dev/null 2>&1 || fail "apt-get purge"
installed=""
for program in "${programs[@]}" /usr/share/man/man1/vxctl.1.gz /usr/share/bash-completion/completions/vxctl; do
  [ ! -e "$program" ] || fail "$program is left after the packages were removed"
done

[ "$failed" = 0 ] && echo "package-check: ${names[*]} $version installed, used and removed"
exit "$failed"
