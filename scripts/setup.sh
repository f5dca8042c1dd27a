#!/usr/bin/env bash
# Installs what Veltrax needs to build and test on a Debian machine. Safe to
# run again: packages already present are not fetched twice.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev libcpp-httplib-dev libsystemd-dev
  # vxd's HTTP side (vxctl status is still a cpp-httplib client).
  libmicrohttpd-dev
  snmpd snmp libsnmp-dev prometheus
  # A clock set near midnight or stepped back for the data-file tests.
  faketime
  clang libclang-rt-14-dev
  # Packaging and what an installation is checked with: the manual pages
  # rendered by man, the desktop entry, the completion, the .deb packages'
  # Depends (dpkg-shlibdeps, file) and lintian.
  man-db groff-base desktop-file-utils bash-completion dpkg-dev file lintian
)
if [ "${VX_WITH_GUI:-0}" = 1 ]; then
  packages+=(qt6-base-dev qt6-base-dev-tools libgl-dev xvfb x11-utils x11-apps netpbm xauth fonts-dejavu-core)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # snmpd would start a system agent on port 161 after installing, and
  # prometheus a server on port 9090; the tests run their own on private
  # ports, so keep the services from starting.
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  $SUDO rm -f /usr/sbin/policy-rc.d
fi
