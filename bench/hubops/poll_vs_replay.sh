#!/bin/sh
# Full load polls of the full chassis against vx-hubsim as a whole process
# (vx-bench-poll: the configuration retrieval, then POLLS polls, on a
# worker, with a session log) against a raw replay of exactly the requests
# that process sent (vx-bench-replay, from `vx-hubsim --record`), in
# alternating rounds timed by /usr/bin/time. Prints each round with its
# ratio, the medians, the figure of one poll and the median of the rounds'
# ratios poll / replay; the goal is at most 1.1.
#
#   bench/hubops/poll_vs_replay.sh [BUILD_DIR] [POLLS] [ROUNDS]   (build/release, 300, 7)
#
# VX_BENCH_PIN (default "taskset -c 1") runs the emulator and both clients
# on one CPU; set it empty to leave them to the scheduler.
set -eu
build=$(cd "${1:-build/release}" && pwd)
polls=${2:-300}
rounds=${3:-7}
pin=${VX_BENCH_PIN-taskset -c 1}
. "$(dirname "$0")/hubsim_run.sh"

# The requests of one run of the product, recorded by the emulator.
start_hub --record "$dir/requests"
"$poll" "$port" "$polls"
stop_hub
echo "requests of one run: $(wc -l < "$dir/requests") ($polls polls and the configuration retrieval)"
start_hub

timed() {
    /usr/bin/time -f %e -o "$dir/time" $pin "$@" > /dev/null
    cat "$dir/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$dir/poll.t"; : > "$dir/replay.t"; : > "$dir/ratio.t"
round=1
while [ "$round" -le "$rounds" ]; do
    if [ $((round % 2)) -eq 1 ]; then
        p=$(timed "$poll" "$port" "$polls"); r=$(timed "$replay" "$port" "$dir/requests")
    else
        r=$(timed "$replay" "$port" "$dir/requests"); p=$(timed "$poll" "$port" "$polls")
    fi
    q=$(awk -v p="$p" -v r="$r" 'BEGIN { printf "%.3f", (r > 0 ? p / r : 0) }')
    echo "round $round: polls ${p}s   replay ${r}s   ratio $q"
    echo "$p" >> "$dir/poll.t"; echo "$r" >> "$dir/replay.t"; echo "$q" >> "$dir/ratio.t"
    round=$((round + 1))
done
p=$(median < "$dir/poll.t"); r=$(median < "$dir/replay.t"); q=$(median < "$dir/ratio.t")
awk -v p="$p" -v r="$r" -v n="$polls" -v ratio="$q" 'BEGIN {
    printf "medians: polls %.3fs, replay %.3fs (about %.2f ms and %.2f ms a poll)\n", p, r, 1000 * p / n, 1000 * r / n
    printf "poll / replay, median of the rounds = %.3f (goal <= 1.1: %s)\n", ratio, ratio <= 1.1 ? "met" : "NOT MET"
}'
