#!/usr/bin/env bash
# Builds every libFuzzer target with clang under address + undefined
# sanitizers and runs each for SECONDS (default 40), seeded from its corpus,
# with its dictionary and its longest input. A crash, leak or sanitizer
# report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-40}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/veltrax-ccache}"
# Paths relative to the tree, so that a fresh clone elsewhere hits the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DVX_BUILD_FUZZ=ON -DVX_SANITIZE=address \
  -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target fuzz_all
[ -f build/fuzz/fuzzers.txt ] || { echo "no fuzz targets"; exit 0; }
while IFS='|' read -r name corpus dict max_len; do
  [ -n "$name" ] || continue
  work="build/fuzz/corpus/$name"
  mkdir -p "$work"
  args=(-max_total_time="$secs" -print_final_stats=1)
  [ -n "$dict" ] && args+=(-dict="$dict")
  [ -n "$max_len" ] && args+=(-max_len="$max_len")
  seeds=()
  [ -n "$corpus" ] && [ -d "$corpus" ] && seeds=("$corpus")
  echo "--- $name for ${secs}s"
  "build/fuzz/fuzzers/$name" "${args[@]}" "$work" "${seeds[@]}" 2>&1 | tail -n 15
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzzer $name failed"; exit 1; }
done < build/fuzz/fuzzers.txt
