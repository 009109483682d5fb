#!/usr/bin/env bash
# What --as-shown costs beside the plain export of the same document: the photo document (no
# masks: only its alpha looked at again) and the shown documents (16 layers of 2048 x 2048
# with soft alpha, masks reaching past them, clipped layers, a masked group, fill opacity):
# "shown" has a fully transparent pixel in every layer, so that both exports write RGBA and the
# ratio is what --as-shown does itself; "shown-soft" has none, so that the plain export writes
# RGB where --as-shown keeps the soft alpha (a quarter more samples to deflate).
# The two exports take turns, run after run; medians and peak memory are printed.
#
#   bash bench/as_shown.sh [RUNS] [JOBS]     (default 5 runs, a thread per processor)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
jobs="${2:-0}"
bash scripts/setup.sh
[[ -x /usr/bin/time ]] || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time; }
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPSDKVX_BUILD_BENCH=ON -DPSDKVX_BUILD_UI=OFF > /dev/null
cmake --build build-bench -j"$(nproc)" --target psdkvx-export make_bench_docs > /dev/null
docs=build-bench/docs
mkdir -p "$docs"
for doc in photo shown shown-soft; do
  [[ -f $docs/$doc.psd ]] || build-bench/bench/export/make_bench_docs "$docs" "$doc" > /dev/null
done
exporter=$PWD/build-bench/src/cli/psdkvx-export
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs_option=()
((jobs > 0)) && jobs_option=(--jobs "$jobs")

# "seconds peak_kib" of one export of a fresh copy (the PNGs of an earlier run are removed, so
# every file is written).
measure_once() {
  local doc=$1 stats start end
  shift
  rm -rf "$work"/* && cp "$docs/$doc.psd" "$work/"
  stats=$(mktemp)
  start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$stats" "$exporter" --yes --quiet "${jobs_option[@]}" "$@" "$work/$doc.psd"
  end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", b - a}') $(cat "$stats")"
  rm -f "$stats"
}
summarise() { sort -g | awk '{t[NR]=$1; if ($2 + 0 > m) m=$2 + 0} END {print t[int((NR+1)/2)], m}'; }

printf '%-10s %-12s %9s %10s %8s\n' doc export median_s peak_MiB ratio
for doc in photo shown shown-soft; do
  plain="" shown=""
  for ((i = 0; i < runs; i++)); do
    plain+="$(measure_once "$doc")"$'\n'
    shown+="$(measure_once "$doc" --as-shown)"$'\n'
  done
  read -r pt pm < <(printf '%s' "$plain" | summarise)
  read -r st sm < <(printf '%s' "$shown" | summarise)
  awk -v d="$doc" -v t="$pt" -v m="$pm" 'BEGIN {printf "%-10s %-12s %9.3f %10.0f %8s\n", d, "plain", t, m/1024, "1.00"}'
  awk -v d="$doc" -v t="$st" -v m="$sm" -v p="$pt" \
    'BEGIN {printf "%-10s %-12s %9.3f %10.0f %8.2f\n", d, "--as-shown", t, m/1024, t/p}'
done
