#!/usr/bin/env bash
# The placement options side by side with the default export of the same document: --extent trim,
# --extent canvas, --padding 16 and --scale 0.5, on the photo (24 layers of 2048 x 2048, a third of
# them with transparent borders), UI (150 small layers, half with transparent corners) and huge (one
# 8000 x 8000 layer) documents of bench/run.sh. Prints each median, its ratio to the default and the
# peak memory; the runs take turns, so a machine that grows busier weighs on all of them alike.
#
#   bash bench/placement.sh [RUNS] [JOBS]      (default 5 runs, one thread per processor)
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
for doc in photo ui huge; do
  [[ -f $work/$doc.psd ]] || build-bench/bench/export/make_bench_docs "$work" "$doc" > /dev/null
done

variants=("default" "--extent trim" "--extent canvas" "--padding 16" "--scale 0.5")
common=(--yes --quiet)
[[ -n $jobs ]] && common+=(--jobs "$jobs")

# "seconds peak_kib" of one export of doc with the variant's options, in a folder of its own so that
# every run writes every file.
measure_once() {
  local doc=$1 variant=$2 out stats start end
  out=$(mktemp -d)
  ln -s "$PWD/$work/$doc.psd" "$out/$doc.psd"
  stats=$(mktemp)
  local options=()
  [[ $variant != default ]] && read -r -a options <<< "$variant"
  start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$stats" build-bench/src/cli/psdkvx-export "${common[@]}" "${options[@]}" \
    "$out/$doc.psd" > /dev/null
  end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", b - a}') $(cat "$stats")"
  rm -rf "$out" "$stats"
}

median() { sort -g | awk '{t[NR]=$1; if ($2 + 0 > m) m=$2 + 0} END {print t[int((NR+1)/2)], m}'; }

printf '%-6s %-16s %9s %8s %9s\n' doc options median_s ratio peak_MiB
for doc in photo ui huge; do
  declare -A times=()
  for ((i = 0; i < runs; i++)); do
    for variant in "${variants[@]}"; do
      times[$variant]+="$(measure_once "$doc" "$variant")"$'\n'
    done
  done
  read -r base _ <<< "$(printf '%s' "${times[default]}" | median)"
  for variant in "${variants[@]}"; do
    read -r t peak <<< "$(printf '%s' "${times[$variant]}" | median)"
    printf '%-6s %-16s %9.3f %8.2f %9d\n' "$doc" "$variant" "$t" "$(awk -v a="$t" -v b="$base" 'BEGIN {print a / b}')" \
      "$((peak >> 10))"
  done
  unset times
done
