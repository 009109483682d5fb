#!/usr/bin/env bash
# Installs what is missing, checks the formatting, runs every fuzz target briefly (clang,
# sanitizers), builds the Debian package and checks it unpacked, cross-builds both programs for
# Windows and tests them under Wine (scripts/windows.sh), builds and tests the plain POSIX half
# alone (PSDKVX_PLATFORM=posix, no Linux calls; a plain build), builds with AddressSanitizer,
# UndefinedBehaviorSanitizer and warnings as errors, and runs every test (GUI tests headless).
# A failed check or fuzz run does not keep the tests from running: ctest's summary comes last,
# and the script fails at the end if anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
format_status=0
bash scripts/check-format.sh || format_status=$?
fuzz_status=0
bash scripts/fuzz.sh "${PSDKVX_FUZZ_SECONDS:-20}" || fuzz_status=$?
package_status=0
bash scripts/check-package.sh || package_status=$?
windows_status=0
bash scripts/windows.sh || windows_status=$?
# The plain POSIX half alone, as a POSIX system without a folder of its own would build it: no
# sanitizers, so that it costs little beside the full run below.
posix_status=0
{
  cmake -S . -B build-posix -DCMAKE_BUILD_TYPE=Debug -DPSDKVX_PLATFORM=posix -DPSDKVX_WERROR=ON > /dev/null &&
    cmake --build build-posix -j"$(nproc)" &&
    QT_QPA_PLATFORM=offscreen ctest --test-dir build-posix --output-on-failure -j"$(nproc)"
} || posix_status=$?
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DPSDKVX_SANITIZE=ON -DPSDKVX_WERROR=ON > /dev/null
cmake --build build-test -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
if ((format_status != 0)); then
  echo "The tests passed, but some files are not formatted (see the list above the fuzzing)." >&2
fi
if ((fuzz_status != 0)); then
  echo "The tests passed, but fuzzing failed (findings in build-fuzz/findings/)." >&2
fi
if ((package_status != 0)); then
  echo "The tests passed, but the Debian package check failed (see its output above the build)." >&2
fi
if ((windows_status != 0)); then
  echo "The tests passed, but the Windows build or its tests failed (see scripts/windows.sh's output)." >&2
  # Which Windows tests failed and why, as scripts/windows.sh told it at its end.
  if [[ -s build-windows/failed-tests.log ]]; then cat build-windows/failed-tests.log >&2; fi
fi
if ((posix_status != 0)); then
  echo "The tests passed, but the plain POSIX build (build-posix) or its tests failed (see its output above" \
    "the sanitizer build)." >&2
fi
exit $((format_status != 0 || fuzz_status != 0 || package_status != 0 || windows_status != 0 ||
  posix_status != 0))
