#!/usr/bin/env bash
# Peak memory of exporting one huge layer: a 20000 x 20000 PackBits layer (1.2 GB of samples
# once decoded) made by the test PSD writer, exported by psdkvx-export, which decodes its rows
# only as the PNG encoder asks for them. Prints the time, the peak resident memory and the sizes.
# With psb the document is a large document (PSB), whose layers may be up to 300000 a side:
# `bash bench/huge_layer.sh 40000 "" packbits psb` is the 40000 x 40000 one.
#
#   bash bench/huge_layer.sh [SIDE] [JOBS] [packbits|zip] [psd|psb]
#                                (default 20000, one thread per processor, PackBits, PSD)
set -euo pipefail
cd "$(dirname "$0")/.."
side="${1:-20000}"
jobs="${2:-}"
coding="${3:-packbits}"
format="${4:-psd}"
bash scripts/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPSDKVX_BUILD_BENCH=ON -DPSDKVX_BUILD_UI=OFF > /dev/null
cmake --build build-bench -j2 --target psdkvx-export make_huge_layer > /dev/null
work=build-bench/docs
mkdir -p "$work"
psd="$work/huge-$side-$coding.$format"
[[ -f $psd ]] || build-bench/bench/export/make_huge_layer "$psd" "$side" "$coding" "$format"

args=(--yes)
[[ -n $jobs ]] && args+=(--jobs "$jobs")
stats=$(mktemp)
trap 'rm -f "$stats"' EXIT
/usr/bin/time -v -o "$stats" build-bench/src/cli/psdkvx-export "${args[@]}" "$psd" > /dev/null
peak_kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$stats")
elapsed=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$stats")
png=$(ls "$work"/huge-"$side-$coding"_*.png | head -n 1)
decoded_mib=$(((side * side * 3) >> 20))
printf 'layer:             %s x %s %s (%s MiB decoded)\n' "$side" "$side" "$coding" "$decoded_mib"
printf '%-18s %s MiB\n' "${format^^}:" "$(($(stat -c %s "$psd") >> 20))"
printf 'PNG:               %s MiB\n' "$(($(stat -c %s "$png") >> 20))"
printf 'elapsed:           %s\n' "$elapsed"
printf 'peak memory (RSS): %s MiB\n' "$((peak_kib >> 10))"
