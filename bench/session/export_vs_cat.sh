#!/bin/sh
# The CSV export of 100,000 samples of a full hub as a whole process
# (`vxctl export`, with the fsync and rename that make its file safe)
# against copying the same data file with `cat FILE > copy`, and reading it
# with `cat FILE > /dev/null`, in alternating rounds timed by /usr/bin/time.
# Prints each round with its ratio export / (cat > copy), the medians and
# the median of the rounds' ratios; the goal is at most 2.
#
#   bench/session/export_vs_cat.sh [BUILD_DIR] [ROUNDS]     (build/release, 5)
#
# VX_BENCH_PIN (default "taskset -c 1") runs every command on one CPU;
# set it empty to leave them to the scheduler. A `sync` before each timed
# command keeps one command's write-back out of the next one's figure.
set -eu
build=$(cd "${1:-build/release}" && pwd)
rounds=${2:-5}
samples=${VX_BENCH_SAMPLES:-100000}
pin=${VX_BENCH_PIN-taskset -c 1}
vxctl=$build/src/cli/vxctl
maker=$build/bench/session/vx-bench-data-file
for exe in "$vxctl" "$maker"; do
    [ -x "$exe" ] || { echo "missing $exe (build it first)" >&2; exit 2; }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/vx_export_bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
cd "$dir"
mkdir log
"$maker" hub.dat "$samples"
echo "data file: $(wc -c < hub.dat) octets, $samples samples"

# Seconds of wall time of one command.
timed() {
    sync
    /usr/bin/time -f %e -o "$dir/time" $pin "$@" > /dev/null
    cat "$dir/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > export.t; : > copy.t; : > null.t; : > ratio.t
round=1
while [ "$round" -le "$rounds" ]; do
    rm -f out.csv copy.dat
    e=$(timed "$vxctl" export hub.dat out.csv)
    c=$(timed sh -c 'cat hub.dat > copy.dat')
    n=$(timed sh -c 'cat hub.dat > /dev/null')
    q=$(awk -v e="$e" -v c="$c" 'BEGIN { printf "%.3f", (c > 0 ? e / c : 0) }')
    echo "round $round: export ${e}s   cat > copy ${c}s   cat > /dev/null ${n}s   ratio $q"
    echo "$e" >> export.t; echo "$c" >> copy.t; echo "$n" >> null.t; echo "$q" >> ratio.t
    round=$((round + 1))
done
echo "csv: $(wc -c < out.csv) octets"
e=$(median < export.t); c=$(median < copy.t); n=$(median < null.t); q=$(median < ratio.t)
awk -v e="$e" -v c="$c" -v n="$n" -v r="$q" 'BEGIN {
    printf "medians: export %.3fs, cat > copy %.3fs, cat > /dev/null %.3fs\n", e, c, n
    printf "export / (cat > copy), median of the rounds = %.2f (goal <= 2: %s)\n", r, r <= 2 ? "met" : "NOT MET"
}'
