#!/usr/bin/env bash
# Starts the window again and again under a real X server (Xvfb) with a window manager (openbox),
# as a user's desktop would, and checks that every start fills the maximised window: the grid
# reaches the bottom of the screen. Not part of the tests (it waits for real windows); run it by
# hand after changing how the window is shown or laid out.
#
#   bash scripts/check-x11-starts.sh [PSDKVX] [STARTS] [SCREEN] [SCALE]
#
# PSDKVX: the program (default build-release/src/ui/psdkvx), STARTS: how many (20), SCREEN: the
# screen's size in device pixels (1920x1080), SCALE: QT_SCALE_FACTOR (1). Needs the Debian packages
# xvfb, openbox, xdotool, x11-utils and imagemagick. Pictures of the starts that failed are kept
# in /tmp.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build-release/src/ui/psdkvx}
starts=${2:-20}
screen=${3:-1920x1080}
scale=${4:-1}
for tool in Xvfb openbox xdotool xprop import convert; do
  command -v "$tool" > /dev/null ||
    { echo "check-x11-starts: $tool is missing (apt-get install xvfb openbox xdotool x11-utils imagemagick)" >&2; exit 2; }
done
[[ -x $program ]] || { echo "check-x11-starts: no program at $program (build it first)" >&2; exit 2; }

source scripts/x-desktop.sh
DESKTOP_WIDTH=${screen%x*} DESKTOP_HEIGHT=${screen#*x}
scratch=$(mktemp -d)
trap 'stop_desktop; rm -rf "$scratch"' EXIT
start_desktop "$scratch/desktop.log" || exit 2

height=$DESKTOP_HEIGHT
# A point of the grid's "Info" column just above the bottom of the screen: the grid's white when
# the grid fills the window, the window's grey when the restored layout stayed.
x=$(awk -v s="$scale" 'BEGIN { printf "%d", 300 * s }')
y=$(awk -v h="$height" -v s="$scale" 'BEGIN { printf "%d", h - 80 * s }')
failed=0
for i in $(seq "$starts"); do
  QT_SCALE_FACTOR=$scale "$program" > "$scratch/log" 2>&1 &
  pid=$!
  xdotool search --sync --onlyvisible --pid "$pid" > /dev/null 2>&1
  sleep 2
  import -window root "$scratch/screen.png"
  pixel=$(convert "$scratch/screen.png" -format "%[pixel:p{$x,$y}]" info:)
  kill "$pid"
  wait "$pid" 2> /dev/null || true
  if [[ $pixel == "srgb(255,255,255)" || $pixel == "white" ]]; then
    echo "start $i: the window is filled"
  else
    failed=$((failed + 1))
    cp "$scratch/screen.png" "/tmp/psdkvx-start-$i.png"
    echo "start $i: NOT filled ($pixel at $x,$y; picture in /tmp/psdkvx-start-$i.png)"
  fi
done
echo "check-x11-starts: $((starts - failed)) of $starts starts filled the maximised window ($screen, scale $scale)"
((failed == 0))
