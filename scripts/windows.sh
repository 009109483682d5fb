#!/usr/bin/env bash
# Both programs for Windows: installs what is missing (as root on Debian 12), gets Qt for Windows
# from scripts/windows-qt.sh (built once into the user's cache), cross-builds the window and the
# exporter into build-windows/ with MinGW-w64, runs the Windows tests (the window's among them,
# on Qt's offscreen platform) under Wine through ctest, makes build-windows/psdkvx-<version>-
# win64.zip, checks that its programs and DLLs need only Windows' own DLLs and those in the zip,
# compares the zip's exporter with the Linux one on every fixture
# (scripts/compare-windows-export.sh), and, where an X server can be started, runs the zip's
# window on a desktop of its own (scripts/check-windows-window.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ zlib1g-dev nlohmann-json3-dev libcli11-dev libxxhash-dev g++-mingw-w64-x86-64-posix
          libz-mingw-w64-dev
          googletest wine64 locales unzip
          # the window: its icons, and Wine's own fonts for its texts
          librsvg2-bin icoutils fonts-wine fonts-dejavu-core
          # the window on a desktop of its own
          xvfb openbox xdotool x11-utils imagemagick)
source scripts/install-packages.sh
install_packages "${packages[@]}"
SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO=sudo
# Wine takes its ANSI code page from the locale it starts in, and its file names' bytes from the
# locale's character set: the code page tests run in a Russian and a Japanese locale too.
wanted_locales=()
for l in ru_RU ja_JP; do
  locale -a | grep -qx "$l.utf8" || wanted_locales+=("$l")
done
if ((${#wanted_locales[@]})); then
  for l in "${wanted_locales[@]}"; do
    $SUDO sed -i -E "s/^# *($l.UTF-8 UTF-8)/\\1/" /etc/locale.gen
  done
  $SUDO locale-gen > /dev/null
fi

export WINEDEBUG=-all LC_ALL=C.UTF-8 # Wine's ANSI code page 1252, file names as UTF-8
wine_folder=/usr/lib/wine
# A Wine prefix of the build's own, made here on first use: the user's own Wine (~/.wine, or
# WINEPREFIX) is neither needed nor touched, and ending this prefix's server ends nothing else.
# Wine's .NET and HTML engines are not used and not installed into it.
mkdir -p build-windows
rm -f build-windows/failed-tests.log # a report of an earlier run
export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "Making the build's Wine prefix ($WINEPREFIX)"
  "$wine_folder/wine64" wineboot --init < /dev/null > /dev/null 2>&1
  "$wine_folder/wineserver" -w
fi
# One Wine server for the whole run, so that each program starts in a moment; ended at the end.
# Its helper programs start with the first Windows program and stay: started here, they hold no
# pipe of a later step open.
"$wine_folder/wineserver" -p
trap '"$wine_folder/wineserver" -k 2> /dev/null || true' EXIT
"$wine_folder/wine64" cmd /c exit < /dev/null > /dev/null 2>&1

# Qt for Windows, the host Qt's version built from Debian's source: from the cache, or built
# into it now (once per machine; scripts/windows-qt.sh says how long it takes).
qt=$(bash scripts/windows-qt.sh | tail -1)
[[ -f $qt/.complete ]] || { echo "No Qt for Windows (scripts/windows-qt.sh)" >&2; exit 1; }
# zlib's source, built into the programs (cmake/WindowsZlib.cmake).
zlib_source=$(bash scripts/windows-zlib.sh | tail -1)

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DPSDKVX_BUILD_UI=ON -DPSDKVX_WINDOWS_QT="$qt" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DPSDKVX_ZLIB_SOURCE="$zlib_source" \
  -DPSDKVX_WERROR=ON > /dev/null
cmake --build build-windows -j"$(nproc)"

# The exporter needs nothing but Windows' own DLLs: the C++ run-time, threads and zlib are
# linked in.
windows_dlls='kernel32|user32|gdi32|shell32|advapi32|ole32|oleaut32|comdlg32|imm32|winmm|ws2_32|version|'
windows_dlls+='netapi32|userenv|authz|mpr|uxtheme|dwmapi|shcore|shlwapi|wtsapi32|d3d9|d3d11|dxgi|dwrite|msvcrt|'
windows_dlls+='api-ms-win-[a-z0-9-]+'
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
dlls=$(imports build-windows/psdkvx-export.exe)
foreign=$(grep -v -i -x -E "($windows_dlls)\.dll" <<< "$dlls" || true)
if [[ -n $foreign ]]; then
  echo "psdkvx-export.exe needs DLLs that Windows does not have: $foreign" >&2
  exit 1
fi
echo "psdkvx-export.exe needs only: $(tr '\n' ' ' <<< "$dlls")"

(cd build-windows && cpack -G ZIP > /dev/null)
version=$(sed -n 's/^project(psdkvx VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=build-windows/psdkvx-$version-win64.zip
echo "Made $zip"

# Every program and DLL in the zip needs only Windows' own DLLs and DLLs beside it in the zip.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"; "$wine_folder/wineserver" -k 2> /dev/null || true' EXIT
unzip -q "$zip" -d "$unpacked"
root=$unpacked/psdkvx-$version-win64
in_zip=$(cd "$root" && find . -maxdepth 1 -iname '*.dll' -printf '%f\n')
missing_dlls=""
while IFS= read -r -d '' file; do
  for dll in $(imports "$file"); do
    grep -q -i -x -E "($windows_dlls)\.dll" <<< "$dll" && continue
    grep -q -i -x -F "$dll" <<< "$in_zip" && continue
    missing_dlls+="${file#"$root"/} needs $dll"$'\n'
  done
done < <(find "$root" \( -iname '*.exe' -o -iname '*.dll' \) -print0)
if [[ -n $missing_dlls ]]; then
  echo "The zip lacks DLLs that Windows does not have:" >&2
  printf '%s' "$missing_dlls" >&2
  exit 1
fi
echo "The zip's programs and DLLs need only Windows' own DLLs and those in the zip"

# The Windows tests. Their failures are told again at the very end (scripts/ctest-failures.sh:
# each failed test's output and which of its cases failed), after the checks below, and kept in
# build-windows/failed-tests.log, so that a failed run says which test and why where one looks.
# The time limit only ends a test that hangs where no wait of its own is bounded.
test_status=0
echo "Running the Windows tests under Wine"
ctest --test-dir build-windows --output-on-failure --timeout 600 -j"$(nproc)" || test_status=$?
compare_status=0
bash scripts/compare-windows-export.sh "$zip" || compare_status=$?
# The window's check starts Wine afresh: Wine's desktop takes its screen from the first program
# of a server, and this one's started with no display.
"$wine_folder/wineserver" -k 2> /dev/null || true
"$wine_folder/wineserver" -w
window_status=0
bash scripts/check-windows-window.sh "$zip" || window_status=$?
if ((test_status != 0)); then
  {
    echo
    echo "The Windows tests failed under Wine; what the failed tests printed:"
    bash scripts/ctest-failures.sh build-windows
  } | tee build-windows/failed-tests.log >&2
fi
exit $((test_status != 0 || compare_status != 0 || window_status != 0))
