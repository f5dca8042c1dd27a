#!/usr/bin/env bash
# Builds the Debian packages in BUILD_DIR/packages: veltrax (the desktop
# program), veltrax-cli (vxctl, vx-hubsim) and, when the service is built,
# veltrax-daemon (vxd); then checks them with lintian.
# Usage: scripts/package.sh [BUILD_DIR]   (default build/pkg)
# An existing build directory is reused (CI passes build/ci); the packages
# install under /usr, so the build is set to that prefix: the manual pages
# name the paths there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/pkg}
VX_WITH_GUI=1 bash scripts/setup.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/veltrax-ccache}"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_GUI=ON \
    -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=OFF >/dev/null
fi
# Every program in the packages carries Debian's hardening flags.
cmake -S . -B "$build" -DCMAKE_INSTALL_PREFIX=/usr -DVX_HARDENING=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

out="$build/packages"
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
ls -1 "$out"/*.deb

# No error; each warning is either fixed or overridden in the package with
# its reason.
lintian --fail-on error,warning "$out"/*.deb
# The hardening tags, informational ones included: none may show.
hardening=$(lintian -I --tags hardening-no-relro,hardening-no-bindnow,hardening-no-pie,hardening-no-fortify-functions \
  "$out"/*.deb || true)
if [ -n "$hardening" ]; then
  echo "$hardening"
  echo "package.sh: programs built without Debian's hardening flags" >&2
  exit 1
fi
