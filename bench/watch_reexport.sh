#!/usr/bin/env bash
# What a re-export under --watch costs when one layer of a 16-layer 2048 x 2048 document
# changes, beside a full export of the same document. The re-export is timed from the end of
# the settle time (the save of the changed document plus the settle time) to its summary line.
#
#   bash bench/watch_reexport.sh [RUNS]      (default 3; medians are printed)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
settle_ms=200
bash scripts/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPSDKVX_BUILD_BENCH=ON -DPSDKVX_BUILD_UI=OFF > /dev/null
cmake --build build-bench -j2 --target psdkvx-export make_bench_docs > /dev/null
docs=build-bench/docs
mkdir -p "$docs"
for doc in layers16 layers16-changed; do
  [[ -f $docs/$doc.psd ]] || build-bench/bench/export/make_bench_docs "$docs" "$doc" > /dev/null
done
exporter=$PWD/build-bench/src/cli/psdkvx-export
work=$(mktemp -d)
trap 'pkill -INT -P $$ psdkvx-export 2> /dev/null || true; rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
now() { echo "$EPOCHREALTIME"; }

full=() reexport=()
for ((i = 0; i < runs; i++)); do
  rm -rf "$work"/* && cp "$docs/layers16.psd" "$work/doc.psd"
  start=$(now)
  "$exporter" --yes --quiet "$work/doc.psd"
  full+=("$(awk -v a="$start" -v b="$(now)" 'BEGIN {print b - a}')")

  rm -rf "$work"/* && cp "$docs/layers16.psd" "$work/doc.psd"
  "$exporter" --watch --yes --settle "$settle_ms" "$work/doc.psd" > "$work/out.txt" 2> "$work/err.txt" &
  watcher=$!
  until [[ -f $work/out.txt && $(wc -l < "$work/out.txt") -ge 1 ]]; do sleep 0.05; done
  cp "$docs/layers16-changed.psd" "$work/doc.psd.saving"
  saved=$(now)
  mv "$work/doc.psd.saving" "$work/doc.psd"
  until [[ $(wc -l < "$work/out.txt") -ge 2 ]]; do sleep 0.005; done
  done_at=$(now)
  reexport+=("$(awk -v a="$saved" -v b="$done_at" -v s="$settle_ms" 'BEGIN {print b - a - s / 1000}')")
  kill -INT "$watcher"
  wait "$watcher" || true
  grep -q "16 PNG files, 1 changed" "$work/out.txt" || { echo "unexpected: $(cat "$work/out.txt")" >&2; exit 1; }
done
f=$(printf '%s\n' "${full[@]}" | median)
r=$(printf '%s\n' "${reexport[@]}" | median)
printf '%-34s %9s\n' "" "median_s"
printf '%-34s %9.3f\n' "full export (16 layers)" "$f"
printf '%-34s %9.3f\n' "re-export, 1 layer changed" "$r"
awk -v f="$f" -v r="$r" 'BEGIN {printf "re-export / full export:           %8.1f %%\n", 100 * r / f}'
