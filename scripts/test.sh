#!/usr/bin/env bash
# Installs what is needed, builds and runs every test suite: a plain build,
# an AddressSanitizer + UndefinedBehaviorSanitizer build, a ThreadSanitizer
# build of the threaded suites, and a short run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
VX_WITH_GUI=1 bash scripts/setup.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/veltrax-ccache}"
# Paths relative to the tree, so that a fresh clone elsewhere hits the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
jobs=$(nproc)
common=(-G Ninja -DVX_WERROR=ON)

step() { printf '\n=== %s ===\n' "$*"; }

step "plain build"
cmake -S . -B build/ci "${common[@]}" -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_GUI=ON >/dev/null
cmake --build build/ci -j "$jobs"
ctest --test-dir build/ci --output-on-failure -j "$jobs"

step "packages: built, checked with lintian, installed, used from /usr, removed"
bash scripts/package.sh build/ci
bash scripts/package-check.sh build/ci/packages

step "desktop program: screenshots and a real window"
bash scripts/gui-smoke.sh build/ci/src/gui/veltrax build/ci/screenshots

step "address + undefined sanitizers"
cmake -S . -B build/asan "${common[@]}" -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=address -DVX_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

step "thread sanitizer (threaded suites)"
cmake -S . -B build/tsan "${common[@]}" -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=thread -DVX_BUILD_BENCH=OFF \
  -DVX_ONLY_LABEL=tsan >/dev/null
cmake --build build/tsan -j "$jobs" --target tsan_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L tsan

if [ -f fuzz/CMakeLists.txt ] || ls fuzz/*/CMakeLists.txt >/dev/null 2>&1; then
  step "fuzz smoke runs"
  bash scripts/fuzz.sh "${VX_FUZZ_SECONDS:-40}"
fi
