#!/usr/bin/env bash
# The Windows exporter against the Linux one: the zip's psdkvx-export.exe under Wine, in the code
# pages 1252 and 932, and the Linux psdkvx-export (a Release build's) export copies of every
# fixture in ../shared/fixtures/psd. Every PNG the Linux exporter writes is written on Windows
# too, byte-identical, in the same order, and named as on Linux wherever the code page holds the
# Linux name (a character Windows takes in no file name is "_" in both); the project files are
# identical where they are ASCII. Then a PSD in a folder named with spaces and non-ASCII
# characters is exported by its full path with --optimize, and a stand-in optimizer must receive
# each PNG's path whole; and a PSD whose name code page 1252 cannot hold must be refused, naming
# it, with nothing written. Usage: compare-windows-export.sh ZIP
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

source scripts/linux-exporter.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work/zip"
windows_exporter=$(find "$work/zip" -name psdkvx-export.exe)
mkdir "$work/linux"
cp "$fixtures"/*.ps[db] "$work/linux/"
(cd "$work/linux" && "$linux_exporter" --yes --quiet ./*.ps[db] 2> ../linux.err || true)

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
# Code page 932 text as UTF-8; what iconv cannot read is left to the comparison of contents.
from_932() { iconv -c -f CP932 -t UTF-8; }
is_ascii() { ! LC_ALL=C grep -q '[^[:print:][:space:]]' "$1"; }

# Exports every fixture with the Windows exporter under one ANSI code page (Wine takes it from
# the locale) and compares with the Linux export: the same PNGs in the same order, each
# byte-identical, and named as on Linux wherever the code page holds the Linux name (a layer's
# Unicode name that it cannot hold is named by its stored bytes there).
compare_in() {
  local code_page=$1 locale=$2 windows=$work/windows-$1
  mkdir "$windows"
  cp "$fixtures"/*.ps[db] "$windows/"
  (cd "$windows" && LC_ALL=$locale "$wine64" "$windows_exporter" --yes --quiet ./*.ps[db] 2> "$work/windows-$code_page.err" || true)
  local pngs=0 projects=0 named=0 psd document linux_kvx windows_kvx i linux_png windows_png
  for psd in "$work"/linux/*.ps[db]; do
    document=$(basename "$psd")
    document=${document%????} # every file a save writes is named after the name without them
    linux_kvx=$work/linux/$document.KVX windows_kvx=$windows/$document.KVX
    if [[ ! -f $linux_kvx ]]; then
      [[ -f $windows_kvx ]] && fail "$document: a project file on Windows only"
      continue
    fi
    [[ -f $windows_kvx ]] || { fail "$document: no project file on Windows ($code_page)"; continue; }
    if is_ascii "$linux_kvx"; then
      cmp -s "$linux_kvx" "$windows_kvx" || fail "$document.KVX differs ($code_page)"
      projects=$((projects + 1))
    fi
    mapfile -t linux_names < <(file_names "$linux_kvx")
    mapfile -t windows_names < <(file_names "$windows_kvx" | "from_$code_page")
    ((${#linux_names[@]} == ${#windows_names[@]})) ||
      { fail "$document: the project files list different PNGs ($code_page)"; continue; }
    for i in "${!linux_names[@]}"; do
      linux_png=$work/linux/${linux_names[$i]} windows_png=$windows/${windows_names[$i]}
      if iconv -f UTF-8 -t "CP$code_page" <<< "${linux_names[$i]}" > /dev/null 2>&1; then
        if [[ ${linux_names[$i]} == "${windows_names[$i]}" ]]; then
          named=$((named + 1))
        else
          fail "$document: ${windows_names[$i]} in code page $code_page is ${linux_names[$i]} on Linux"
        fi
      fi
      if [[ ! -e $linux_png ]]; then
        fail "$document: ${linux_names[$i]} not written on Linux"
      elif [[ ! -e $windows_png ]]; then
        fail "$document: ${windows_names[$i]} not written on Windows ($code_page)"
      elif cmp -s "$linux_png" "$windows_png"; then
        pngs=$((pngs + 1))
      else
        fail "$document: ${windows_names[$i]} differs from the Linux build's ($code_page)"
      fi
    done
  done
  echo "compare-windows-export: code page $code_page: $pngs PNG files byte-identical ($named named as on" \
    "Linux, the rest named by stored bytes the code page cannot read as the Linux name), $projects ASCII" \
    "project files identical"
}
compare_in 1252 C.UTF-8
compare_in 932 ja_JP.UTF-8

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
  for _ in $(seq 600); do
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

# Wine's console (script gives Wine a terminal): every line shows its characters as they are, a
# layer name through the code page (Cyrillic under 1251); redirected, the same text in UTF-8.
console=$work/console
mkdir "$console"
cp "$fixtures/rgb8-cyrillic-name.psd" "$console/Öl.psd"
# What the terminal shows, as text: Wine's console moves the cursor over a space it left there.
on_console() {
  (cd "$console" && LC_ALL=$1 script -qec "$(printf '%q ' "$wine64" "$windows_exporter" "${@:2}")" /dev/null ||
    true) | sed -E 's/\x1B\[1?C/ /g; s/\x1B\[[0-9;?]*[A-Za-z]//g; s/\r//g'
}
shown=$(on_console C.UTF-8 --yes Öl.psd missing.psd)
grep -q '^Öl.psd: wrote Öl.KVX and 1 PNG file' <<< "$shown" || fail "the console showed no summary for Öl.psd: $shown"
grep -q '^missing.psd: File not found; nothing written$' <<< "$shown" || fail "the console showed no error for missing.psd: $shown"
shown=$(on_console ru_RU.UTF-8 --list Öl.psd)
grep -q '^привет' <<< "$shown" || fail "the console showed the layer name in code page 1251 wrongly: $shown"
(cd "$console" && LC_ALL=ru_RU.UTF-8 "$wine64" "$windows_exporter" --list --report report.json Öl.psd > list.out)
grep -q '^привет' "$console/list.out" || fail "a redirected --list is not UTF-8: $(cat "$console/list.out")"
grep -q '"name": "привет"' "$console/report.json" || fail "the report names the layer wrongly: $(cat "$console/report.json")"

if ((failures)); then
  echo "compare-windows-export: $failures differences" >&2
  exit 1
fi
echo "compare-windows-export: the Windows exporter writes what the Linux one writes"
