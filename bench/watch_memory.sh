#!/usr/bin/env bash
# Memory and handles of a long watch: re-exports a document 500 times under --watch (each time
# a save that changes one layer, then one that changes it back) and prints the watch's peak
# memory and open descriptors after the first re-exports and at the end: they stay flat.
#
#   bash bench/watch_memory.sh [COUNT]      (default 500)
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-500}"
bash scripts/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPSDKVX_BUILD_BENCH=ON -DPSDKVX_BUILD_UI=OFF > /dev/null
cmake --build build-bench -j2 --target psdkvx-export make_bench_docs > /dev/null
docs=build-bench/docs
mkdir -p "$docs"
[[ -f $docs/ui.psd ]] || build-bench/bench/export/make_bench_docs "$docs" ui > /dev/null
work=$(mktemp -d)
trap 'pkill -INT -P $$ psdkvx-export 2> /dev/null || true; rm -rf "$work"' EXIT
cp "$docs/ui.psd" "$work/a.psd"
# The same document with one byte of one layer's pixels changed: a different PNG for that layer.
cp "$docs/ui.psd" "$work/b.psd"
size=$(stat -c %s "$work/b.psd")
printf '\x11' | dd of="$work/b.psd" bs=1 seek=$((size - 4096)) conv=notrunc status=none
cp "$work/a.psd" "$work/doc.psd"

build-bench/src/cli/psdkvx-export --watch --yes --quiet --settle 20 --report "$work/report.json" "$work/doc.psd" \
  > "$work/out.txt" 2> "$work/err.txt" &
watcher=$!
figures() {
  local hwm rss fds
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$watcher/status")
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$watcher/status")
  fds=$(ls "/proc/$watcher/fd" | wc -l)
  printf '%-22s peak %6d KiB  resident %6d KiB  descriptors %3d\n' "$1" "$hwm" "$rss" "$fds"
}
wait_for_export() {
  local before=$1
  until [[ -f $work/report.json && $(stat -c %y "$work/report.json") != "$before" ]]; do sleep 0.01; done
}
wait_for_export ""
for ((i = 1; i <= count; i++)); do
  before=$(stat -c %y "$work/report.json")
  if ((i % 2)); then src=b; else src=a; fi
  cp "$work/$src.psd" "$work/doc.psd.saving" && mv "$work/doc.psd.saving" "$work/doc.psd"
  wait_for_export "$before"
  ((i == 10)) && figures "after 10 re-exports"
done
figures "after $count re-exports"
kill -INT "$watcher"
wait "$watcher"
[[ -s $work/err.txt ]] && { echo "the watch said:"; cat "$work/err.txt"; }
exit 0
