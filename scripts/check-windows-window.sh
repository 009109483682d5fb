#!/usr/bin/env bash
# The zip's window as a person meets it: on an X server and window manager of its own (Xvfb,
# openbox), Wine runs `psdkvx.exe "Плакаты и эскизы/sample.psd"` (relative to where it starts, in
# a folder whose name the ANSI code page, 1252 here, cannot hold) with Qt's windows platform from
# the unpacked zip.
# The window must come up maximised with the layers listed (their thumbnails on the screen);
# Down selects a row, which the preview pane shows; Tab reaches "Save KVX" and Space saves; the project file and the PNG files must be
# byte-identical to what the Linux exporter writes for the same document. A screenshot of the
# window is kept as build-windows/window-under-wine.png. Usage: check-windows-window.sh ZIP
#
# Wine's desktop takes its screen from the first program a Wine server starts: no server may be
# running for the prefix when this starts, or the window is maximised to a screen of Wine's own.
set -euo pipefail
cd "$(dirname "$0")/.."
zip=$(realpath "$1")
for tool in Xvfb openbox xdotool xprop import; do
  if ! command -v "$tool" > /dev/null; then
    echo "check-windows-window: skipped: $tool is not installed"
    exit 0
  fi
done
export WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEPREFIX=${WINEPREFIX:-$PWD/build-windows/wine-prefix} WINEDLLOVERRIDES="mscoree,mshtml="
wine64=/usr/lib/wine/wine64
screenshot=$PWD/build-windows/window-under-wine.png

source scripts/linux-exporter.sh

source scripts/x-desktop.sh
work=$(mktemp -d)
trap 'stop_desktop; rm -rf "$work"' EXIT
fail() {
  echo "check-windows-window: $*" >&2
  if [[ -n ${DISPLAY:-} ]]; then import -window root "$screenshot" 2> /dev/null || true; fi
  echo "check-windows-window: the screen is in $screenshot" >&2
  exit 1
}

unzip -q "$zip" -d "$work/zip"
window_exe=$(find "$work/zip" -name psdkvx.exe)
folder="Плакаты и эскизы"
mkdir "$work/linux" "$work/windows" "$work/windows/$folder"
cp samples/sample.psd "$work/linux/"
cp samples/sample.psd "$work/windows/$folder/"
(cd "$work/linux" && "$linux_exporter" --yes --quiet sample.psd)

start_desktop "$work/desktop.log" || fail "no desktop"

# The document named as a command prompt names it: relative to the folder it starts in.
(cd "$work/windows" && exec "$wine64" "$window_exe" "$folder/sample.psd" > "$work/window.out" 2>&1) &
window_pid=$!
note_pid $window_pid
window=$(wait_for_window 'PSD convert to KVX' 60) || fail "no window appeared: $(cat "$work/window.out")"

state=""
for _ in $(seq 600); do
  state=$(xprop -id "$window" _NET_WM_STATE 2> /dev/null || true)
  [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]] && break
  sleep 0.1
done
[[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]] ||
  fail "the window is not maximised ($state)"
# And its contents fill the screen's width, not only the window manager's frame.
width=0
for _ in $(seq 600); do
  width=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
  ((width >= DESKTOP_WIDTH - 16)) && break
  sleep 0.1
done
((width >= DESKTOP_WIDTH - 16)) || fail "the window is $width pixels wide on a screen of $DESKTOP_WIDTH"

# The layers are listed once their thumbnails are on the screen: the star's yellow and the
# logo's red, each stretched over a grid cell.
colour_pixels() {
  convert "$1" -fuzz 3% -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:int(mean*w*h)]' info:
}
listed=false
for _ in $(seq 120); do
  import -window root "$screenshot"
  if (($(colour_pixels "$screenshot" 'rgb(250,210,30)') > 1000 && $(colour_pixels "$screenshot" 'rgb(200,40,40)') > 500)); then
    listed=true
    break
  fi
  sleep 0.5
done
$listed || fail "the layers' thumbnails did not appear"

# The grid has the keyboard: Down twice selects the logo's row, and the preview pane shows the
# logo, stretched over the pane (far more of its red than its thumbnail has). Then Tab reaches
# "Save KVX", and Space presses it.
xdotool windowactivate --sync "$window" 2> /dev/null || xdotool windowfocus --sync "$window"
sleep 0.5
thumbnail_red=$(colour_pixels "$screenshot" 'rgb(200,40,40)')
xdotool key --clearmodifiers Down Down
shown=false
for _ in $(seq 240); do
  sleep 0.25
  import -window root "$screenshot"
  if (($(colour_pixels "$screenshot" 'rgb(200,40,40)') > 10 * thumbnail_red)); then
    shown=true
    break
  fi
done
$shown || fail "selecting the logo's row did not show it in the preview pane"
xdotool key --clearmodifiers Tab
sleep 0.3
xdotool key --clearmodifiers space
expected=$(cd "$work/linux" && ls | grep -v '^sample\.psd$' | sort)
written=""
for _ in $(seq 600); do
  written=$(cd "$work/windows/$folder" && ls | grep -v '^sample\.psd$' | sort)
  [[ $written == "$expected" ]] && break
  sleep 0.1
done
[[ $written == "$expected" ]] || fail "the window wrote [$(tr '\n' ' ' <<< "$written")], the Linux exporter [$(tr '\n' ' ' <<< "$expected")]"
sleep 1 # the last PNG is complete once its name is there; a moment for the screen to settle
while IFS= read -r file; do
  cmp -s "$work/linux/$file" "$work/windows/$folder/$file" || fail "$file differs from the Linux exporter's"
done <<< "$expected"
import -window root "$screenshot"
echo "check-windows-window: psdkvx.exe opened $folder/sample.psd maximised with its layers listed; Tab, Space" \
  "wrote $(wc -l <<< "$expected") files byte-identical to the Linux exporter's; the screen is in $screenshot"

xdotool key --clearmodifiers alt+F4
for _ in $(seq 600); do
  kill -0 "$window_pid" 2> /dev/null || break
  sleep 0.1
done
if kill -0 "$window_pid" 2> /dev/null; then fail "the window did not close on Alt+F4"; fi
