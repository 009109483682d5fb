#!/usr/bin/env bash
# Checks psdkvx-export --as-shown against ag-psd (a PSD library from npm that we did not
# write): every PNG's alpha, colour type and Alpha= as the rule gives them from what ag-psd
# reads, and its colour samples as the plain export's (scripts/check-as-shown-agpsd.mjs).
#
#   bash scripts/check-as-shown-agpsd.sh [FILE.psd...]   (default: the RGB 8-bit fixtures)
#
# EXPORTER names the exporter to check (default build/src/cli/psdkvx-export). ag-psd is
# installed once with npm into the user's cache, outside the repository. Without node and npm
# the check is skipped, saying so.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v node > /dev/null || ! command -v npm > /dev/null; then
  echo "check-as-shown-agpsd: node and npm are not installed: skipped"
  exit 0
fi
exporter=$(realpath -m "${EXPORTER:-build/src/cli/psdkvx-export}")
if [[ ! -x $exporter ]]; then
  echo "check-as-shown-agpsd: no exporter at $exporter (build it, or set EXPORTER)" >&2
  exit 1
fi
agpsd="${XDG_CACHE_HOME:-$HOME/.cache}/psdkvx/ag-psd-31.0.2"
if [[ ! -f $agpsd/node_modules/ag-psd/package.json ]]; then
  mkdir -p "$agpsd"
  (cd "$agpsd" && npm install --no-audit --no-fund --silent ag-psd@31.0.2 > /dev/null)
fi
files=("$@")
if ((${#files[@]} == 0)); then
  fixtures=../shared/fixtures/psd
  if [[ ! -d $fixtures ]]; then
    echo "check-as-shown-agpsd: no fixtures at $fixtures and no file given: skipped"
    exit 0
  fi
  files=("$fixtures"/rgb8-*.psd)
fi
node scripts/check-as-shown-agpsd.mjs "$agpsd" "$exporter" "${files[@]}"
