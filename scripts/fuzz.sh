#!/usr/bin/env bash
# Runs every libFuzzer target for a given number of seconds each (default 60).
# Seeds come from fuzz/seeds/<target>/ (our own files) and, where present, the shared
# real-world fixtures; new findings land in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSDKVX_BUILD_FUZZ=ON \
  -DPSDKVX_BUILD_UI=OFF -DPSDKVX_BUILD_TESTS=OFF > /dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_load_psd fuzz_unpackbits fuzz_png_encode
fixtures="${PSDKVX_FIXTURES_DIR:-../shared/fixtures/psd}"
mkdir -p build-fuzz/findings
status=0
for target in fuzz_load_psd fuzz_unpackbits fuzz_png_encode; do
  work="build-fuzz/corpus/$target"
  mkdir -p "$work"
  seeds=("fuzz/seeds/$target")
  if [[ $target == fuzz_load_psd && -d $fixtures ]]; then
    # The small real files only: big ones slow every run down without reaching new code.
    mkdir -p build-fuzz/fixture-seeds
    find "$fixtures" -maxdepth 1 -type f \( -name '*.psd' -o -name '*.psb' \) -size -64k \
      -exec cp -f {} build-fuzz/fixture-seeds/ \;
    seeds+=(build-fuzz/fixture-seeds)
  fi
  dict=()
  [[ $target == fuzz_load_psd ]] && dict=(-dict=fuzz/psd.dict)
  echo "== $target for ${seconds}s"
  existing=()
  for s in "${seeds[@]}"; do [[ -d $s ]] && existing+=("$s"); done
  "build-fuzz/fuzz/$target" "$work" "${existing[@]}" "${dict[@]}" -max_total_time="$seconds" \
    -max_len=65536 -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$target-" 2>&1 | tail -n 12 || status=1
done
exit $status
