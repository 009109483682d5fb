#!/usr/bin/env bash
# Reads the 16-bit, greyscale and PSB fixtures with ag-psd (from npm, installed into a scratch
# folder outside the repository) and compares what it reads, each layer's PNG samples at 8 and
# 16 bits, with tests/psd/agpsd/expected.json, the values the fixture tests check the program
# against. With --write it writes that file instead (after a fixture or ag-psd changed).
#
#   bash scripts/check-agpsd.sh [--write]
# Skips (exit 0, saying so) when node or npm is not installed or the fixtures are not there.
set -euo pipefail
cd "$(dirname "$0")/.."
fixtures="${PSDKVX_FIXTURES_DIR:-$PWD/../shared/fixtures/psd}"
expected=tests/psd/agpsd/expected.json
files=(rgb16-lr16.psd rgb16-gimp-layer-info.psd gray8-layers.psd psb-rgb8-groups-hidden.psb)
if ! command -v node > /dev/null || ! command -v npm > /dev/null; then
  echo "check-agpsd: skipped, node and npm are not installed (apt-get install nodejs npm)"
  exit 0
fi
for f in "${files[@]}"; do
  [[ -f $fixtures/$f ]] || { echo "check-agpsd: skipped, $fixtures/$f is not there"; exit 0; }
done
scratch="${TMPDIR:-/tmp}/psdkvx-agpsd"
if [[ ! -d $scratch/node_modules/ag-psd ]]; then
  mkdir -p "$scratch"
  (cd "$scratch" && npm init -y > /dev/null && npm install --no-audit --no-fund ag-psd > /dev/null)
fi
echo "ag-psd $(node -p "require('$scratch/node_modules/ag-psd/package.json').version")"
readings=$(cd "$fixtures" && node "$OLDPWD/tests/psd/agpsd/samples.js" "$scratch/node_modules/ag-psd" "${files[@]}")
if [[ ${1:-} == --write ]]; then
  printf '%s\n' "$readings" > "$expected"
  echo "wrote $expected"
elif diff <(printf '%s\n' "$readings") "$expected" > /dev/null; then
  echo "check-agpsd: ag-psd reads the ${#files[@]} fixtures as $expected says"
else
  echo "check-agpsd: ag-psd reads otherwise than $expected:" >&2
  diff <(printf '%s\n' "$readings") "$expected" >&2 || true
  exit 1
fi
