#!/usr/bin/env bash
# The Windows exporter under Wine against the Linux exporter on the same machine, side by side:
# both Release builds export the photo, UI and noise documents of bench/export/make_bench_docs,
# taking turns run after run, and the medians of their wall times and the ratio Windows / Linux
# are printed; also the time Wine takes to start the program and end it (a run of --version)
# and the ratio with it taken off the Windows time. The two exports' files must be
# byte-identical.
#
#   bash bench/windows_ratio.sh [RUNS] [JOBS]      (default 5 runs; JOBS is the exporters' --jobs,
#                                                   without it one thread per processor)
#
# Uses the Windows build of scripts/windows.sh (build-windows/, its Wine prefix), bringing it up
# to date; run that script once first.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
jobs=()
[[ -n ${2:-} ]] && jobs=(--jobs "$2")
if [[ ! -f build-windows/CMakeCache.txt || ! -f build-windows/wine-prefix/system.reg ]]; then
  echo "windows_ratio: run scripts/windows.sh first (it makes build-windows/ and its Wine prefix)" >&2
  exit 1
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPSDKVX_BUILD_BENCH=ON -DPSDKVX_BUILD_UI=OFF > /dev/null
cmake --build build-bench -j4 --target psdkvx-export make_bench_docs > /dev/null
cmake --build build-windows -j4 --target psdkvx-export > /dev/null
docs=build-bench/docs
mkdir -p "$docs"
for doc in photo ui noise; do
  [[ -f $docs/$doc.psd ]] || build-bench/bench/export/make_bench_docs "$docs" "$doc" > /dev/null
done

export WINEDEBUG=-all LC_ALL=C.UTF-8 WINEPREFIX=$PWD/build-windows/wine-prefix WINEDLLOVERRIDES="mscoree,mshtml="
wine_folder=/usr/lib/wine
# One Wine server for all runs, its helper programs started before the first timing.
"$wine_folder/wineserver" -p 2> /dev/null || true # (one may be running already)
trap '"$wine_folder/wineserver" -k 2> /dev/null || true' EXIT
"$wine_folder/wine64" cmd /c exit < /dev/null > /dev/null 2>&1

linux_exporter=$PWD/build-bench/src/cli/psdkvx-export
windows_exporter=$PWD/build-windows/psdkvx-export.exe
work=$PWD/build-bench/windows-ratio
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"

# Seconds of one run of a command in a folder, to the microsecond.
seconds() {
  local folder=$1 start end
  shift
  start=$EPOCHREALTIME
  (cd "$folder" && "$@" > /dev/null 2> "$work/last.err") || {
    echo "windows_ratio: failed: $* ($(tail -n 2 "$work/last.err"))" >&2
    exit 1
  }
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f\n", b - a}'
}
median() { sort -g | awk '{t[NR]=$1} END {print t[int((NR+1)/2)]}'; }

start_runs=""
for ((i = 0; i < runs; i++)); do
  start_runs+="$(seconds "$work" "$wine_folder/wine64" "$windows_exporter" --version)"$'\n'
done
start_s=$(median <<< "${start_runs%$'\n'}")
echo "Wine's start and end of the program (--version): $start_s s"
printf '%-6s %10s %10s %8s %16s\n' doc linux_s wine_s ratio ratio_less_start
for doc in photo ui noise; do
  cp "$docs/$doc.psd" "$work/linux/"
  cp "$docs/$doc.psd" "$work/windows/"
  linux_runs="" windows_runs=""
  for ((i = 0; i < runs; i++)); do
    linux_runs+="$(seconds "$work/linux" "$linux_exporter" --yes --quiet "${jobs[@]}" "$doc.psd")"$'\n'
    windows_runs+="$(seconds "$work/windows" "$wine_folder/wine64" "$windows_exporter" --yes --quiet "${jobs[@]}" \
      "$doc.psd")"$'\n'
  done
  linux_s=$(median <<< "${linux_runs%$'\n'}")
  windows_s=$(median <<< "${windows_runs%$'\n'}")
  printf '%-6s %10s %10s %8s %16s\n' "$doc" "$linux_s" "$windows_s" \
    "$(awk -v l="$linux_s" -v w="$windows_s" 'BEGIN {printf "%.2f", w / l}')" \
    "$(awk -v l="$linux_s" -v w="$windows_s" -v s="$start_s" 'BEGIN {printf "%.2f", (w - s) / l}')"
  for file in "$work/linux/$doc"*; do
    cmp -s "$file" "$work/windows/$(basename "$file")" ||
      { echo "windows_ratio: $(basename "$file") differs between the two exports" >&2; exit 1; }
  done
  rm -f "$work/linux/$doc"* "$work/windows/$doc"*
done
