#!/usr/bin/env bash
# The exporter for Windows: installs what is missing (as root on Debian 12), cross-builds
# everything but the window into build-windows/ with MinGW-w64, runs the Windows tests under
# Wine through ctest, makes build-windows/psdkvx-export-<version>-win64.zip, checks that the
# program needs only Windows' own DLLs, and compares the zip's exporter with the Linux one on
# every fixture (scripts/compare-windows-export.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ zlib1g-dev nlohmann-json3-dev libcli11-dev libxxhash-dev g++-mingw-w64-x86-64-posix
          libz-mingw-w64-dev
          googletest wine64 locales unzip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO=sudo
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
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
bash scripts/windows-zlib.sh # zlib's source, built into the programs (cmake/WindowsZlib.cmake)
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

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DPSDKVX_BUILD_UI=OFF -DPSDKVX_WERROR=ON > /dev/null
cmake --build build-windows -j"$(nproc)"

# Nothing but Windows' own DLLs: the C++ run-time, threads and zlib are linked in.
dlls=$(x86_64-w64-mingw32-objdump -p build-windows/psdkvx-export.exe | sed -n 's/^\s*DLL Name: //p')
foreign=$(grep -v -i -x -E 'kernel32\.dll|msvcrt\.dll|shell32\.dll|user32\.dll|advapi32\.dll' <<< "$dlls" || true)
if [[ -n $foreign ]]; then
  echo "psdkvx-export.exe needs DLLs that Windows does not have: $foreign" >&2
  exit 1
fi
echo "psdkvx-export.exe needs only: $(tr '\n' ' ' <<< "$dlls")"

(cd build-windows && cpack -G ZIP > /dev/null)
version=$(sed -n 's/^project(psdkvx VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=build-windows/psdkvx-export-$version-win64.zip
echo "Made $zip"

test_status=0
ctest --test-dir build-windows --output-on-failure -j"$(nproc)" || test_status=$?
compare_status=0
bash scripts/compare-windows-export.sh "$zip" || compare_status=$?
exit $((test_status != 0 || compare_status != 0))
