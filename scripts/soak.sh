#!/usr/bin/env bash
# Soak run: ten simultaneous sessions (five simulated, five over SNMP
# against vx-hubsim) polling every second, in one process.
#   bash scripts/soak.sh [SECONDS]     (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/veltrax-ccache}"
# Paths relative to the tree, so that a fresh clone elsewhere hits the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target vx-soak vx-hubsim
build/release/bench/session/vx-soak build/release/tools/hubsim/vx-hubsim "${1:-600}"
