#!/usr/bin/env bash
# A 16-bit document against the same pixels at 8 bits: the photo document of bench/run.sh
# (24 layers of 2048 x 2048) and its 16-bit twin, whose samples once made 8-bit are the photo's
# own, so that both exports write the same PNG bytes (checked). Both are timed side by side,
# taking turns run after run, coded with PackBits and with zip and prediction; the ratio of the
# 16-bit export's median time to the 8-bit one's is what reading twice the bytes costs.
#
#   bash bench/depth16.sh [RUNS] [JOBS]      (default 5 runs, one thread per processor)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
jobs="${2:-}"
bash scripts/setup.sh
[[ -x /usr/bin/time ]] || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time; }
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPSDKVX_BUILD_BENCH=ON -DPSDKVX_BUILD_UI=OFF > /dev/null
cmake --build build-bench -j"$(nproc)" --target psdkvx-export make_bench_docs > /dev/null
work=build-bench/docs
mkdir -p "$work"
for doc in photo photo16 photo-zip photo16-zip; do
  [[ -f $work/$doc.psd ]] || build-bench/bench/export/make_bench_docs "$work" "$doc" > /dev/null
done
args=(--yes)
[[ -n $jobs ]] && args+=(--jobs "$jobs")

# Prints "seconds peak_kib" of one export of a document, each in a folder of its own.
export_once() {
  local doc=$1 folder="$work/depth16-$1" stats start end
  rm -rf "$folder" && mkdir -p "$folder" && cp "$work/$doc.psd" "$folder/doc.psd"
  stats=$(mktemp)
  start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$stats" build-bench/src/cli/psdkvx-export "${args[@]}" "$folder/doc.psd" > /dev/null
  end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", b - a}') $(cat "$stats")"
  rm -f "$stats"
}
summarise() {
  sort -g | awk '{t[NR]=$1; if ($2 + 0 > m) m=$2 + 0} END {print t[int((NR+1)/2)], m}'
}

printf '%-12s %-8s %10s %10s %9s %8s\n' coding depth PSD_MiB median_s peak_MiB x_8bit
for pair in "packbits photo photo16" "zip photo-zip photo16-zip"; do
  set -- $pair
  coding=$1 eight=$2 sixteen=$3
  eight_runs="" sixteen_runs=""
  for ((i = 0; i < runs; i++)); do
    eight_runs+="$(export_once "$eight")"$'\n'
    sixteen_runs+="$(export_once "$sixteen")"$'\n'
  done
  # The same pixels: the same PNG files, byte for byte.
  diff -r -x 'doc.psd' "$work/depth16-$eight" "$work/depth16-$sixteen" > /dev/null ||
    { echo "the 16-bit document's PNG files differ from the 8-bit one's" >&2; exit 1; }
  read -r et em < <(printf '%s' "$eight_runs" | summarise)
  read -r st sm < <(printf '%s' "$sixteen_runs" | summarise)
  for row in "8 $eight $et $em" "16 $sixteen $st $sm"; do
    set -- $row
    awk -v c="$coding" -v d="$1" -v s="$(stat -c %s "$work/$2.psd")" -v t="$3" -v m="$4" -v e="$et" \
      'BEGIN {printf "%-12s %-8s %10.0f %10.3f %9.0f %8.2f\n", c, d, s/1048576, t, m/1024, t/e}'
  done
done
