#!/usr/bin/env bash
# The Windows exporter against the Linux one: the zip's psdkvx-export.exe under Wine and the
# Linux psdkvx-export (a Release build's) export copies of every
# fixture in ../shared/fixtures/psd. Each PNG file must be byte-identical to the Linux one (the
# project files list them in the same order; Windows names non-ASCII ones in code page 1252),
# and the project files identical where they are ASCII. A PNG whose name holds a character
# Windows takes in no file name fails there with "Cannot create file", and no later one of that
# document may appear. Then a PSD in a folder named with spaces and non-ASCII characters is
# exported by its full path with --optimize, and a stand-in optimizer must receive each PNG's
# path whole; and a PSD whose name code page 1252 cannot hold must be refused, naming it, with
# nothing written. Usage: compare-windows-export.sh ZIP
set -euo pipefail
cd "$(dirname "$0")/.."
zip=$(realpath "$1")
fixtures=../shared/fixtures/psd
if [[ ! -d $fixtures ]]; then
  echo "compare-windows-export: skipped: no fixtures folder $fixtures"
  exit 0
fi
export WINEDEBUG=-all LC_ALL=C.UTF-8
# The Wine prefix scripts/windows.sh made for the build, unless it gave one.
export WINEPREFIX=${WINEPREFIX:-$PWD/build-windows/wine-prefix}
wine64=/usr/lib/wine/wine64

# The package check's Release build has one (scripts/test.sh runs it first): brought up to date,
# which costs nothing when it is; otherwise one is built.
if [[ -f build-package/CMakeCache.txt ]] && cmake --build build-package -j"$(nproc)" --target psdkvx-export > /dev/null; then
  linux_exporter=build-package/src/cli/psdkvx-export
else
  linux_exporter=build-linux-export/src/cli/psdkvx-export
fi
if [[ ! -x $linux_exporter ]]; then
  cmake -S . -B build-linux-export -DCMAKE_BUILD_TYPE=Release -DPSDKVX_BUILD_UI=OFF -DPSDKVX_BUILD_TESTS=OFF \
    > /dev/null
  cmake --build build-linux-export -j"$(nproc)" --target psdkvx-export > /dev/null
fi
linux_exporter=$(realpath "$linux_exporter")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work/zip"
windows_exporter=$(find "$work/zip" -name psdkvx-export.exe)
mkdir "$work/linux" "$work/windows"
cp "$fixtures"/*.psd "$work/linux/"
cp "$fixtures"/*.psd "$work/windows/"
(cd "$work/linux" && "$linux_exporter" --yes --quiet ./*.psd 2> ../linux.err || true)
(cd "$work/windows" && "$wine64" "$windows_exporter" --yes --quiet ./*.psd 2> ../windows.err || true)

failures=0
fail() {
  echo "compare-windows-export: $*" >&2
  failures=$((failures + 1))
}
# The FileName lines of a project file, without the line ends.
file_names() { grep -a '^FileName=' "$1" | sed 's/^FileName=//; s/\r$//'; }
# Code page 1252 text as UTF-8, as Windows reads it: the five bytes 1252 leaves unassigned
# (which iconv refuses) stand for the control characters of the same number.
from_1252() {
  LC_ALL=C sed -E 's/\x81/{81}/g; s/\x8D/{8D}/g; s/\x8F/{8F}/g; s/\x90/{90}/g; s/\x9D/{9D}/g' |
    iconv -f CP1252 -t UTF-8 |
    LC_ALL=C sed -E 's/\{81\}/\xC2\x81/g; s/\{8D\}/\xC2\x8D/g; s/\{8F\}/\xC2\x8F/g; s/\{90\}/\xC2\x90/g; s/\{9D\}/\xC2\x9D/g'
}
is_ascii() { ! LC_ALL=C grep -q '[^[:print:][:space:]]' "$1"; }
has_forbidden_character() { LC_ALL=C grep -q '[<>"|?*[:cntrl:]]' <<< "$1"; }

pngs=0 projects=0 cut_short=0
for psd in "$work"/linux/*.psd; do
  document=$(basename "$psd" .psd)
  linux_kvx=$work/linux/$document.KVX windows_kvx=$work/windows/$document.KVX
  if [[ ! -f $linux_kvx ]]; then
    [[ -f $windows_kvx ]] && fail "$document: a project file on Windows only"
    continue
  fi
  [[ -f $windows_kvx ]] || { fail "$document: no project file on Windows"; continue; }
  if is_ascii "$linux_kvx"; then
    cmp -s "$linux_kvx" "$windows_kvx" || fail "$document.KVX differs"
    projects=$((projects + 1))
  fi
  mapfile -t linux_names < <(file_names "$linux_kvx")
  mapfile -t windows_names < <(file_names "$windows_kvx" | from_1252)
  ((${#linux_names[@]} == ${#windows_names[@]})) || { fail "$document: the project files list different PNGs"; continue; }
  stopped=""
  for i in "${!linux_names[@]}"; do
    linux_png=$work/linux/${linux_names[$i]} windows_png=$work/windows/${windows_names[$i]}
    if [[ -n $stopped ]]; then
      [[ -e $windows_png ]] && fail "$document: ${windows_names[$i]} written after $stopped failed"
    elif [[ ! -e $windows_png ]]; then
      if has_forbidden_character "${windows_names[$i]}" && grep -qF "Cannot create file" "$work/windows.err"; then
        stopped=${windows_names[$i]}
        cut_short=$((cut_short + 1))
      else
        fail "$document: ${windows_names[$i]} not written on Windows"
      fi
    elif cmp -s "$linux_png" "$windows_png"; then
      pngs=$((pngs + 1))
    else
      fail "$document: ${windows_names[$i]} differs from the Linux build's"
    fi
  done
done
echo "compare-windows-export: $pngs PNG files byte-identical, $projects ASCII project files identical," \
  "$cut_short documents stopped at a name Windows forbids"

# A folder of spaces and non-ASCII characters, the PSD given by its full Windows path, and the
# optimizer beside the exporter receiving each PNG's path whole.
sample=samples/sample.psd
folder="$work/Ünï cødé 日本 folder"
mkdir "$folder"
cp "$sample" "$folder/poster é.psd"
cp "$sample" "$work/linux/poster é.psd"
"$linux_exporter" --yes --quiet "$work/linux/poster é.psd"
echo_program=build-windows/argument_echo.exe
if [[ -f $echo_program ]]; then
  cp "$echo_program" "$(dirname "$windows_exporter")/pngout.exe"
fi
"$wine64" "$windows_exporter" --yes --optimize "Z:$folder/poster é.psd" > "$work/unicode.out" ||
  fail "the PSD in \"$folder\" was not exported: $(cat "$work/unicode.out")"
grep -qF "poster é.KVX and" "$work/unicode.out" || fail "no summary line for the PSD in the non-ASCII folder"
mapfile -t names < <(file_names "$folder/poster é.KVX" | from_1252)
((${#names[@]} > 0)) || fail "no PNG listed for the PSD in the non-ASCII folder"
for name in "${names[@]}"; do
  cmp -s "$folder/$name" "$work/linux/$name" || fail "$name in the non-ASCII folder differs from the Linux build's"
done
if [[ -f $echo_program ]]; then
  args=$(dirname "$windows_exporter")/pngout.exe.args
  # The stand-in adds each argument as a line "[argument]", one run per PNG, in any order.
  for _ in $(seq 100); do
    count=$(cat "$args" 2> /dev/null | grep -c '^\[Z:' || true)
    ((count >= ${#names[@]})) && break
    sleep 0.1
  done
  for name in "${names[@]}"; do
    # The folder as given, the name joined with Windows' separator.
    expected="[Z:$folder\\$name]"
    grep -qxF "$expected" "$args" 2> /dev/null || fail "the optimizer did not receive $expected"
  done
fi
# A PSD whose own name has no counterpart in code page 1252 cannot be named in the project file:
# refused with a message naming it, and nothing written.
mkdir "$work/unnamable"
cp "$sample" "$work/unnamable/плакат.psd"
if (cd "$work/unnamable" && "$wine64" "$windows_exporter" --yes плакат.psd > ../unnamable.out 2> ../unnamable.err); then
  fail "плакат.psd was exported in code page 1252"
fi
grep -qF "плакат.psd: the file's name cannot be written in the project file" "$work/unnamable.err" ||
  fail "no message naming плакат.psd: $(cat "$work/unnamable.err")"
[[ $(ls "$work/unnamable") == "плакат.psd" ]] || fail "files were written for плакат.psd: $(ls "$work/unnamable")"

if ((failures)); then
  echo "compare-windows-export: $failures differences" >&2
  exit 1
fi
echo "compare-windows-export: the Windows exporter writes what the Linux one writes"
