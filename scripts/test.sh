#!/usr/bin/env bash
# Installs what is missing, runs every fuzz target briefly (clang, sanitizers), builds the Debian
# package and checks it unpacked, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test (GUI tests headless). Ends with ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/fuzz.sh "${PSDKVX_FUZZ_SECONDS:-20}"
bash scripts/check-package.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DPSDKVX_SANITIZE=ON > /dev/null
cmake --build build-test -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
