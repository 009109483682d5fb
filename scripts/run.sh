#!/usr/bin/env bash
# Installs what is missing, builds the desktop program and the batch exporter, and starts
# the window. Without a display it says so and lists the sample document's layers instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DPSDKVX_BUILD_TESTS=OFF > /dev/null
cmake --build build-release -j"$(nproc)" --target psdkvx psdkvx-export psdkvx-screenshot
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec build-release/src/ui/psdkvx "$@"
fi
echo "No display available: the window cannot be shown here."
echo "Listing the layers of samples/sample.psd with the batch exporter instead:"
exec build-release/src/cli/psdkvx-export --list samples/sample.psd
