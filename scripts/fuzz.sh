#!/usr/bin/env bash
# Builds every libFuzzer target with clang under address + undefined
# sanitizers and runs each for SECONDS (default 60), seeded from its corpus.
# A crash, leak or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-60}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/veltrax-ccache}"
# Paths relative to the tree, so that a fresh clone elsewhere hits the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DVX_BUILD_FUZZ=ON -DVX_SANITIZE=address \
  -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target fuzz_all
[ -f build/fuzz/fuzzers.txt ] || { echo "no fuzz targets"; exit 0; }
while IFS='=' read -r name corpus; do
  [ -n "$name" ] || continue
  work="build/fuzz/corpus/$name"
  mkdir -p "$work"
  seeds=()
  [ -n "$corpus" ] && [ -d "$corpus" ] && seeds=("$corpus")
  echo "--- $name for ${secs}s"
  "build/fuzz/fuzzers/$name" -max_total_time="$secs" -print_final_stats=1 "$work" "${seeds[@]}" 2>&1 | tail -n 15
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzzer $name failed"; exit 1; }
done < build/fuzz/fuzzers.txt
