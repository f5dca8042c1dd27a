#!/bin/sh
# What vx-hubsim costs when it serves many chassis: for each N, the emulator
# with N chassis of the full scenario, and every chassis sent the requests
# of one configuration retrieval and POLLS load polls of the product, as
# vx-bench-poll made them against a single chassis (recorded by --record,
# replayed to each chassis' own addresses by vx-bench-replay). The
# emulator's own figures at its end are printed: resident memory per
# chassis and CPU per request; the replay's wall time is timed by
# /usr/bin/time.
#
#   bench/hubops/hubsim_fleet.sh [BUILD_DIR] [POLLS] [N...]   (build/release, 1, 10 100 1000)
set -eu
build=$(cd "${1:-build/release}" && pwd)
polls=${2:-1}
shift 2 2>/dev/null || shift $#
counts=${*:-10 100 1000}
hubsim=$build/tools/hubsim/vx-hubsim
poll=$build/bench/hubops/vx-bench-poll
replay=$build/bench/hubops/vx-bench-replay
for exe in "$hubsim" "$poll" "$replay"; do
    [ -x "$exe" ] || { echo "missing $exe (build it first)" >&2; exit 2; }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/vx_hubsim_fleet.XXXXXX")
hub_pid=
stop_hub() {
    if [ -n "$hub_pid" ]; then
        kill "$hub_pid" 2>/dev/null || true
        wait "$hub_pid" 2>/dev/null || true
        hub_pid=
    fi
}
trap 'stop_hub; rm -rf "$dir"' EXIT INT TERM

# Starts the emulator on free ports with "$@"; sets port.
start_hub() {
    "$hubsim" --scenario full --port 0 "$@" > "$dir/ready" 2> "$dir/hubsim.err" &
    hub_pid=$!
    i=0
    while ! grep -q '^ready' "$dir/ready" 2>/dev/null; do
        i=$((i + 1))
        [ "$i" -le 3000 ] || { echo "vx-hubsim did not come up" >&2; cat "$dir/hubsim.err" >&2; exit 1; }
        sleep 0.02
    done
    port=$(sed -n 's/^ready port=\([0-9]*\).*/\1/p' "$dir/ready")
}

start_hub --record "$dir/one"
"$poll" "$port" "$polls"
stop_hub
echo "requests of one chassis: $(wc -l < "$dir/one") (the configuration retrieval and $polls polls)"

for n in $counts; do
    # Chassis k answers at 127.1.0.1 + k - 1, its QXswitch in 127.2.x.y.
    awk -v n="$n" '
        { line[NR] = $0 }
        END {
            for (k = 0; k < n; ++k) {
                x = int((k + 1) / 256); y = (k + 1) % 256
                for (i = 1; i <= NR; ++i) {
                    split(line[i], f, " ")
                    rest = substr(line[i], length(f[1]) + 1)
                    b = f[1] == "127.0.0.2" ? 2 : 1
                    printf "127.%d.%d.%d%s\n", b, x, y, rest
                }
            }
        }' "$dir/one" > "$dir/all"
    start_hub --chassis "$n"
    /usr/bin/time -f "%e s wall" -o "$dir/time" "$replay" "$port" "$dir/all"
    stop_hub
    echo "N=$n: $(wc -l < "$dir/all") requests replayed in $(cat "$dir/time")"
    grep -E 'KB resident per chassis|CPU per request' "$dir/hubsim.err" | tail -2 | sed 's/^/  /'
done
