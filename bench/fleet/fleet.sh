#!/bin/sh
# What one vxd costs per hub, measured against many emulated chassis: for
# each shape N:P:T, vx-hubsim serves N chassis of the full scenario, N agents
# are registered (vxctl agents add-range, every port taking part) and set to
# active, and vxd polls them every P seconds for T minutes. vxd runs under
# /usr/bin/time -v; its metrics endpoint is read every few seconds and at
# the end. Printed per shape: CPU per poll (user+sys of vxd / polls made),
# CPU in % of one core (whole run, and from the first poll of every agent
# on), peak RSS per agent, polls due (by vxd's scheduler) against polls made,
# the latest start of a poll after its tick, samples in the data files
# against polls that sampled, moves made, failures.
#
#   bench/fleet/fleet.sh [BUILD_DIR] [N:P:T ...]
#     BUILD_DIR  default build/release
#     shapes     default 10:1:1 100:1:2 1000:60:3 (T in minutes, may be 0.5)
#   FLEET_KEEP=1 keeps the scratch directory (its path is printed).
set -eu
build=$(cd "${1:-build/release}" && pwd)
if [ $# -ge 1 ]; then shift; fi
shapes=${*:-10:1:1 100:1:2 1000:60:3}

hubsim=$build/tools/hubsim/vx-hubsim
vxctl=$build/src/cli/vxctl
vxd=$build/src/daemon/vxd
for exe in "$hubsim" "$vxctl" "$vxd"; do
    [ -x "$exe" ] || { echo "missing $exe (build it first)" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (Debian package time)" >&2; exit 2; }

top=$(mktemp -d "${TMPDIR:-/tmp}/vx_fleet_bench.XXXXXX")
hub_pid=
vxd_pid=
stop() {
    for p in $vxd_pid $hub_pid; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    vxd_pid=
    hub_pid=
}
cleanup() {
    stop
    if [ "${FLEET_KEEP:-0}" = 1 ]; then echo "kept $top"; else rm -rf "$top"; fi
}
trap cleanup EXIT INT TERM

wait_line() {  # FILE PATTERN WHAT
    i=0
    while ! grep -q "$2" "$1" 2>/dev/null; do
        i=$((i + 1))
        [ "$i" -le 6000 ] || { echo "$3 did not come up" >&2; exit 1; }
        sleep 0.05
    done
}

metric() {  # FILE NAME [LABEL-MATCH]: the sum of the samples
    awk -v name="$2" -v want="${3:-}" '
        $1 ~ "^" name "({|$)" && (want == "" || index($1, want) > 0) { s += $NF }
        END { printf "%.0f", s + 0 }' "$1"
}
late() {  # FILE HISTOGRAM: how many were later than 1 s, and the mean
    awk -v name="$2" '
        $1 == name "_bucket{le=\"1\"}" { within = $NF }
        $1 == name "_count" { n = $NF }
        $1 == name "_sum" { sum = $NF }
        END { printf "%d of %d later than 1 s, %.3f s on average", n - within, n, n ? sum / n : 0 }' "$1"
}
metricf() {  # as metric, but the value as it is
    awk -v name="$2" '$1 == name { v = $NF } END { print v + 0 }' "$1"
}

for shape in $shapes; do
    n=${shape%%:*}; rest=${shape#*:}; p=${rest%%:*}; t=${rest#*:}
    seconds=$(awk -v t="$t" 'BEGIN { printf "%d", t * 60 }')
    dir=$top/n$n
    mkdir -p "$dir/log"

    "$hubsim" --scenario full --chassis "$n" --port 0 --control-port 0 > "$dir/hubsim.out" 2> "$dir/hubsim.err" &
    hub_pid=$!
    wait_line "$dir/hubsim.out" '^ready' vx-hubsim
    port=$(sed -n 's/^ready port=\([0-9]*\).*/\1/p' "$dir/hubsim.out")

    cd "$dir"
    VX_SNMP_PORT=$port "$vxctl" agents add-range hub --from 127.1.0.1 --count "$n" --community public --all \
        > add.out 2> add.err || { echo "N=$n: add-range failed" >&2; tail -3 add.err >&2; exit 1; }
    if [ "$p" != 60 ]; then
        # add-range gives every agent the default interval (60 s).
        awk '/^added / { print $2 }' add.out | while read -r name; do
            "$vxctl" agents edit "$name" --poll "$p" > /dev/null
        done
    fi
    "$vxctl" agents mode --all active > /dev/null

    VX_SNMP_PORT=$port /usr/bin/time -v -o time.txt "$vxd" --dir . --listen 127.0.0.1:0 > vxd.out 2> vxd.err &
    vxd_pid=$!
    wait_line vxd.out '^ready' vxd
    listen=$(sed -n 's/^ready listen=\([^ ]*\).*/\1/p' vxd.out)
    # The real pid of vxd (the one time started), for its signal.
    vxd_real=$(pgrep -P "$vxd_pid" -x vxd || echo "$vxd_pid")

    # A reading every 5 s: the last one from before every agent's first
    # poll started marks the beginning of the steady state.
    start=$(date +%s)
    warm_cpu=; warm_at=
    while [ $(( $(date +%s) - start )) -lt "$seconds" ]; do
        sleep 5
        curl -fsS "http://$listen/metrics" > m.txt 2> /dev/null || continue
        if [ -z "$warm_at" ] && [ "$(metric m.txt veltrax_scheduled_polls_total 'result="immediate"')" -ge "$n" ]; then
            warm_cpu=$(metricf m.txt process_cpu_seconds_total); warm_at=$(date +%s)
        fi
    done
    curl -fsS "http://$listen/metrics" > end.txt
    end_at=$(date +%s)
    end_cpu=$(metricf end.txt process_cpu_seconds_total)
    kill -TERM "$vxd_real"
    wait "$vxd_pid" || true
    vxd_pid=
    kill "$hub_pid"; wait "$hub_pid" 2>/dev/null || true; hub_pid=

    user=$(sed -n 's/^[[:space:]]*User time (seconds): //p' time.txt)
    sys=$(sed -n 's/^[[:space:]]*System time (seconds): //p' time.txt)
    rss=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' time.txt)
    wall=$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt)
    made=$(metric end.txt veltrax_polls_total)
    sampled=$(( $(metric end.txt veltrax_polls_total 'result="sampled"') + $(metric end.txt veltrax_polls_total 'result="too_short"') ))
    failed=$(( $(metric end.txt veltrax_polls_total 'result="failed"') + $(metric end.txt veltrax_polls_total 'result="not_started"') ))
    # Each due poll is counted once, by what became of it.
    due=$(metric end.txt veltrax_scheduled_polls_total)
    held=$(metric end.txt veltrax_scheduled_polls_total 'result="waited"')
    started=$(( $(metric end.txt veltrax_scheduled_polls_total 'result="immediate"') + held ))
    moves=$(metric end.txt veltrax_moves_total 'result="performed"')
    movefail=$(( $(metric end.txt veltrax_moves_total) - moves ))
    # A data file is its session record (38704 bytes) and then one record
    # of 2512 bytes per sample.
    disk=$(find . -maxdepth 1 -name '*.dat' -printf '%s\n' |
        awk '{ s += int(($1 - 38704) / 2512) } END { print s + 0 }')
    echo "N=$n P=${p}s T=${t}min (vxd ran $wall)"
    awk -v user="$user" -v sys="$sys" -v made="$made" -v rss="$rss" -v n="$n" -v secs="$((end_at - start))" \
        -v wcpu="$warm_cpu" -v wat="$warm_at" -v ecpu="$end_cpu" -v eat="$end_at" 'BEGIN {
        cpu = user + sys
        printf "  CPU per poll      %.2f ms (user+sys %.2f s over %d polls); %.2f %% of one core over the run\n",
               made ? 1000 * cpu / made : 0, cpu, made, secs ? 100 * cpu / secs : 0
        if (wat != "" && eat > wat) printf "  steady CPU        %.2f %% of one core (from every agent polling to the end)\n", 100 * (ecpu - wcpu) / (eat - wat)
        printf "  peak RSS          %.1f MB, %.1f KB per agent\n", rss / 1024, rss / n
    }'
    echo "  polls             due $due, started $started ($held held for a free worker), made $made, failed $failed"
    echo "  poll starts       $(late end.txt veltrax_poll_start_lateness_seconds) after their tick was due; ticks $(late end.txt veltrax_scheduler_tick_lateness_seconds)"
    echo "  samples           on disk $disk, polls that sampled $sampled"
    echo "  moves             $moves made, $movefail not made"
    cd "$top"
done
