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
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
counts=${*:-10 100 1000}
pin=
. "$(dirname "$0")/hubsim_run.sh"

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
