#!/usr/bin/env bash
# Times a whole export side by side: psdkvx-export, ImageMagick and the single-core floor
# (Sub filter + deflate-9 only), on three documents made by the test PSD writer.
#
#   bash bench/run.sh [RUNS]        (default 5 runs; medians are printed)
#
# ImageMagick: `convert doc.psd -quality 91 layer-%d.png` asks for level 9 and the Sub filter,
# but Debian 12's build writes filter None whatever the quality digit says, which is slightly
# cheaper than Sub. It runs with bench/imagemagick/policy.xml so it never falls back to its
# disk cache.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
bash scripts/setup.sh
source scripts/install-packages.sh
install_packages imagemagick time
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPSDKVX_BUILD_BENCH=ON -DPSDKVX_BUILD_UI=OFF > /dev/null
cmake --build build-bench -j"$(nproc)" --target psdkvx-export make_bench_docs bench_floor
work=build-bench/docs
mkdir -p "$work"
for doc in photo ui huge; do
  [[ -f $work/$doc.psd ]] || build-bench/bench/export/make_bench_docs "$work" "$doc"
done
export MAGICK_CONFIGURE_PATH="$PWD/bench/imagemagick"

# Prints "seconds peak_kib" of one run of a command ("nan nan" if it failed). The time is
# taken here to the microsecond (GNU time prints hundredths, too coarse for the UI document).
measure_once() {
  local stats start end
  stats=$(mktemp)
  start=$EPOCHREALTIME
  if ! /usr/bin/time -f "%M" -o "$stats" "$@" > /dev/null 2> "$stats.err"; then
    echo "failed: $* ($(tail -n 2 "$stats.err" | tr '\n' ' '))" >&2
    echo "nan nan"
  else
    end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", b - a}') $(cat "$stats")"
  fi
  rm -f "$stats" "$stats.err"
}

# Median of the first column and largest of the second, over lines "seconds peak_kib".
summarise() {
  sort -g | awk '{t[NR]=$1; if ($2 + 0 > m) m=$2 + 0} END {print t[int((NR+1)/2)], m}'
}

printf '%-6s %-22s %9s %10s %9s %9s\n' doc tool median_s peak_MiB x_floor x_magick
for doc in photo ui huge; do
  rm -rf "$work/magick-$doc" && mkdir -p "$work/magick-$doc"
  # The three tools take turns, run after run, so that a machine growing slower or faster
  # during the benchmark weighs on all of them alike.
  floor_runs="" ours_runs="" magick_runs=""
  for ((i = 0; i < runs; i++)); do
    floor_runs+="$(measure_once build-bench/bench/export/bench_floor "$work/$doc.raw")"$'\n'
    ours_runs+="$(measure_once build-bench/src/cli/psdkvx-export --yes "$work/$doc.psd")"$'\n'
    magick_runs+="$(measure_once /usr/bin/convert "$work/$doc.psd" -quality 91 "$work/magick-$doc/layer-%d.png")"$'\n'
  done
  read -r ft fm < <(printf '%s' "$floor_runs" | summarise)
  read -r pt pm < <(printf '%s' "$ours_runs" | summarise)
  read -r mt mm < <(printf '%s' "$magick_runs" | summarise)
  for row in "floor $ft $fm" "psdkvx-export $pt $pm" "imagemagick $mt $mm"; do
    set -- $row
    awk -v d="$doc" -v n="$1" -v t="$2" -v m="$3" -v f="$ft" -v k="$mt" \
      'BEGIN {printf "%-6s %-22s %9.3f %10.0f %9.2f %9.2f\n", d, n, t, m/1024, t/f, t/k}'
  done
done
