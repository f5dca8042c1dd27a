#!/usr/bin/env bash
# The main job: installs what is needed, builds, and runs a balancing
# session in active mode against the built-in simulated hub (an agent at
# 1.1.1.1) in a fresh working directory, then exports the samples.
#   bash scripts/demo.sh [WORKDIR]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/release-build.sh" vxctl
vxctl="$top/build/release/src/cli/vxctl"

work="${1:-$(mktemp -d /tmp/veltrax-demo.XXXXXX)}"
mkdir -p "$work/log"
cd "$work"
echo "== working directory: $work"
if ! "$vxctl" agents show demo >/dev/null 2>&1; then
  echo "== adding agent demo at 1.1.1.1 (the simulated hub), everything participating"
  "$vxctl" agents add demo --ip 1.1.1.1 --all
fi
echo "== balancing demo in active mode, one poll a second, six samples"
"$vxctl" balance demo --mode active --interval 1 --polls 6 --quiet
data=$(ls -t demo\ *.dat | head -n 1)
"$vxctl" export "$data" demo.csv
echo
echo "== what the session left behind in $work"
echo "data file:    $work/$data"
echo "CSV export:   $work/demo.csv"
ls demo\ *.mov >/dev/null 2>&1 && echo "move history: $work/$(ls -t demo\ *.mov | head -n 1)"
echo "logs:         $work/log/"
ls -1 log/
