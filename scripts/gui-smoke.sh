#!/usr/bin/env bash
# Runs veltrax's scripted screenshot demo offscreen, then starts the program
# under a virtual X server, waits (bounded) for its main window and saves a
# picture of the screen as OUTDIR/screen.png (xwd, then netpbm's xwdtopnm
# and pnmtopng, which scripts/setup.sh installs under VX_WITH_GUI=1).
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
saved=0
if [ "$found" = 1 ]; then
  # A mapped window may not be painted yet: give the first paint a moment.
  sleep 0.5
  if timeout 20 xwd -root -silent > screen.xwd &&
     timeout 20 xwdtopnm < screen.xwd 2>/dev/null | timeout 20 pnmtopng > "$2/screen.png" 2>/dev/null; then
    saved=1
  fi
  rm -f screen.xwd
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ "$found" = 1 ] || { echo "no Veltrax window appeared"; exit 1; }
echo "a Veltrax window appeared under X"
[ "$saved" = 1 ] || { rm -f "$2/screen.png"; echo "could not save the screen as PNG"; exit 1; }
echo "screen: $2/screen.png"
INNER
timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" bash run.sh "$veltrax" "$out"
