#!/usr/bin/env bash
# vxd on three simulated hubs, in the foreground: installs what is needed,
# builds vxd and vxctl, makes a working directory with agents "hall",
# "annex" and "lab" (built-in simulated hubs; hall and annex active, lab
# passive) polled every 5 seconds, and runs vxd there with its HTTP side on
# 127.0.0.1:9731 (or $VXD_LISTEN). Ctrl-C stops it cleanly.
#   bash scripts/service-demo.sh [WORKDIR]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/release-build.sh" vxd vxctl
vxctl="$top/build/release/src/cli/vxctl"
vxd="$top/build/release/src/daemon/vxd"

work="${1:-$(mktemp -d /tmp/veltrax-service.XXXXXX)}"
mkdir -p "$work/log"
cd "$work"
for agent in hall:1.1.1.1 annex:1.1.1.2 lab:1.2.3.4; do
  name=${agent%%:*}
  if ! "$vxctl" agents show "$name" >/dev/null 2>&1; then
    "$vxctl" agents add "$name" --ip "${agent#*:}" --all >/dev/null
    "$vxctl" agents edit "$name" --poll 5 >/dev/null
  fi
done
"$vxctl" agents mode hall active >/dev/null
"$vxctl" agents mode annex active >/dev/null
"$vxctl" agents mode lab passive >/dev/null
listen="${VXD_LISTEN:-127.0.0.1:9731}"
echo "== working directory: $work"
echo "== metrics: curl http://$listen/metrics   summary: $vxctl status --url http://$listen"
exec "$vxd" --dir "$work" --listen "$listen"
