# Sourced by the benchmark scripts that run vx-hubsim against the poll and
# replay tools. Before sourcing, set `build` (the build directory) and
# `pin` (a command prefix such as "taskset -c 1", or empty). It checks that
# vx-hubsim, vx-bench-poll and vx-bench-replay are built (setting hubsim,
# poll and replay), makes the scratch directory $dir (removed at the end,
# with the emulator stopped), and defines:
#   start_hub ARGS...   vx-hubsim --scenario full on free ports with ARGS;
#                       waits for its ready line and sets port
#   stop_hub            SIGTERM, then waits: its end lines are in $dir/hubsim.err
hubsim=$build/tools/hubsim/vx-hubsim
poll=$build/bench/hubops/vx-bench-poll
replay=$build/bench/hubops/vx-bench-replay
for exe in "$hubsim" "$poll" "$replay"; do
    [ -x "$exe" ] || { echo "missing $exe (build it first)" >&2; exit 2; }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/vx_hubsim_bench.XXXXXX")
hub_pid=
stop_hub() {
    if [ -n "$hub_pid" ]; then
        kill "$hub_pid" 2>/dev/null || true
        wait "$hub_pid" 2>/dev/null || true
        hub_pid=
    fi
}
trap 'stop_hub; rm -rf "$dir"' EXIT INT TERM

start_hub() {
    $pin "$hubsim" --scenario full --port 0 --control-port 0 "$@" > "$dir/ready" 2> "$dir/hubsim.err" &
    hub_pid=$!
    i=0
    # A thousand chassis take a moment to bind.
    while ! grep -q '^ready' "$dir/ready" 2>/dev/null; do
        i=$((i + 1))
        [ "$i" -le 3000 ] || { echo "vx-hubsim did not come up" >&2; cat "$dir/hubsim.err" >&2; exit 1; }
        sleep 0.02
    done
    port=$(sed -n 's/^ready port=\([0-9]*\).*/\1/p' "$dir/ready")
}
