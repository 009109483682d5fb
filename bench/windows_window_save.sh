#!/usr/bin/env bash
# The window's save against the exporter, both for Windows and under Wine, on the photo bench
# document (24 layers of 2048 x 2048): the window (from the zip scripts/windows.sh made) opens
# the document on a desktop of its own, and the time from Space on "Save KVX" until every file
# is written is set against a whole run of psdkvx-export.exe --yes on the same document (its
# start and its reading included, so the comparison favours the exporter). "Optimalization" is
# left checked: no pngout.exe is beside the program, so nothing more starts.
#
#   bash bench/windows_window_save.sh [RUNS]     (default 3 runs; medians are printed)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
version=$(sed -n 's/^project(psdkvx VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=build-windows/psdkvx-$version-win64.zip
if [[ ! -f $zip ]]; then
  echo "No $zip: run bash scripts/windows.sh first" >&2
  exit 1
fi
export WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEPREFIX=${WINEPREFIX:-$PWD/build-windows/wine-prefix} WINEDLLOVERRIDES="mscoree,mshtml="
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# The photo document, as bench/run.sh makes it.
docs=build-bench/docs
if [[ ! -f $docs/photo.psd ]]; then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPSDKVX_BUILD_BENCH=ON -DPSDKVX_BUILD_UI=OFF > /dev/null
  cmake --build build-bench -j"$(nproc)" --target make_bench_docs > /dev/null
  mkdir -p "$docs"
  build-bench/bench/export/make_bench_docs "$docs" photo
fi

source scripts/x-desktop.sh
work=$(mktemp -d)
trap 'stop_desktop; "$wineserver" -k 2> /dev/null || true; rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work/zip"
window_exe=$(find "$work/zip" -name psdkvx.exe)
exporter_exe=$(find "$work/zip" -name psdkvx-export.exe)
# Wine's desktop takes its screen from the first program of a server: the desktop comes first.
"$wineserver" -k 2> /dev/null || true
"$wineserver" -w
start_desktop "$work/desktop.log"
"$wineserver" -p
"$wine64" cmd /c exit < /dev/null > /dev/null 2>&1

# The exporter's files, which the window's save must also write.
mkdir "$work/reference"
cp "$docs/photo.psd" "$work/reference/"
(cd "$work/reference" && "$wine64" "$exporter_exe" --yes --quiet photo.psd)
expected=$(cd "$work/reference" && ls | grep -v '^photo\.psd$' | sort)
count=$(wc -l <<< "$expected")

exporter_once() {
  rm -rf "$work/exporter" && mkdir "$work/exporter" && cp "$docs/photo.psd" "$work/exporter/"
  local start=$EPOCHREALTIME
  (cd "$work/exporter" && "$wine64" "$exporter_exe" --yes --quiet photo.psd)
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.3f\n", b - a}'
}

window_once() {
  rm -rf "$work/window" && mkdir "$work/window" && cp "$docs/photo.psd" "$work/window/"
  (cd "$work/window" && exec "$wine64" "$window_exe" photo.psd > /dev/null 2>&1) &
  local pid=$! window start written
  window=$(wait_for_window 'PSD convert to KVX' 60) || {
    echo "no window appeared" >&2
    return 1
  }
  wait_until_idle "$pid" || return 1
  xdotool windowactivate --sync "$window" 2> /dev/null || xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers Tab
  sleep 0.3
  start=$EPOCHREALTIME
  xdotool key --clearmodifiers space
  for _ in $(seq 6000); do
    written=$(cd "$work/window" && ls | grep -v '^photo\.psd$' | sort)
    [[ $written == "$expected" ]] && break
    sleep 0.01
  done
  local end=$EPOCHREALTIME
  [[ $written == "$expected" ]] || {
    echo "the window wrote other files than the exporter" >&2
    return 1
  }
  # The save ends just after its last file is in place; keys meanwhile go nowhere.
  wait_until_idle "$pid" || true
  xdotool key --clearmodifiers alt+F4
  for _ in $(seq 100); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
  done
  kill "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f\n", b - a}'
}

# The document is read once the program all but stops using the processor: its processor time
# (user and system, in hundredths of a second, from /proc) grows by less than 3 in each of two
# seconds running.
wait_until_idle() {
  local before now quiet=0
  before=$(awk '{print $14 + $15}' "/proc/$1/stat")
  for _ in $(seq 600); do
    sleep 1
    now=$(awk '{print $14 + $15}' "/proc/$1/stat")
    if ((now - before < 3)); then
      ((++quiet >= 2)) && return 0
    else
      quiet=0
    fi
    before=$now
  done
  echo "the window went on working for ten minutes" >&2
  return 1
}

median() { sort -g | awk '{t[NR]=$1} END {print t[int((NR+1)/2)]}'; }

exporter_runs="" window_runs=""
for ((i = 0; i < runs; i++)); do
  exporter_runs+="$(exporter_once)"$'\n'
  window_runs+="$(window_once)"$'\n'
done
exporter=$(printf '%s' "$exporter_runs" | median)
window=$(printf '%s' "$window_runs" | median)
printf '%-40s %9s\n' "photo.psd under Wine ($count files)" median_s
printf '%-40s %9.3f\n' "psdkvx-export.exe --yes (whole run)" "$exporter"
printf '%-40s %9.3f\n' "psdkvx.exe, Space on Save KVX to done" "$window"
awk -v w="$window" -v e="$exporter" 'BEGIN {printf "window / exporter: %.2f (the aim: at most 1.20)\n", w / e}'
