#!/usr/bin/env bash
# Runs veltrax's scripted screenshot demo offscreen, then starts the program
# under a virtual X server, waits (bounded) for its main window and saves a
# picture of the screen.
#   bash scripts/gui-smoke.sh VELTRAX OUTDIR
set -euo pipefail
veltrax="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
work=$(mktemp -d /tmp/veltrax-gui.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/shots" "$work/x/log"

(cd "$work/shots" && QT_QPA_PLATFORM=offscreen "$veltrax" --screenshots "$out")
echo "screenshots: $(ls "$out" | wc -l) in $out"

cd "$work/x"
cat > run.sh <<'INNER'
#!/usr/bin/env bash
set -u
"$1" & pid=$!
found=0
for _ in $(seq 1 100); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Veltrax'; then found=1; break; fi
  sleep 0.1
done
[ "$found" = 1 ] && xwd -root -silent > "$2/screen.xwd" 2>/dev/null
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ "$found" = 1 ] || { echo "no Veltrax window appeared"; exit 1; }
echo "a Veltrax window appeared under X"
INNER
xvfb-run -a -s "-screen 0 1280x1024x24" bash run.sh "$veltrax" "$out"
