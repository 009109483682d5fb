#!/usr/bin/env bash
# Makes the source package PACKAGE=VERSION fetchable with apt-get source: where the archives
# the host's packages come from have no deb-src entries, a deb-src twin of each deb entry is
# added (/etc/apt/sources.list.d/psdkvx-deb-src.*) and the lists are updated. The Windows build
# uses it for the sources of the host's Qt and zlib. Usage: deb-src.sh PACKAGE VERSION
set -euo pipefail
package=$1 version=$2
apt-get source --print-uris "$package=$version" > /dev/null 2>&1 && exit 0
SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO=sudo
echo "Adding deb-src entries for the host's archives (/etc/apt/sources.list.d/psdkvx-deb-src.*)" >&2
entries="" lines=""
for f in /etc/apt/sources.list.d/*.sources; do
  [[ -f $f && $f != */psdkvx-deb-src.sources ]] || continue
  entries+=$(awk 'BEGIN { RS = ""; ORS = "\n\n" } /(^|\n)Types:[^\n]*deb($|[ \n])/ && !/deb-src/ {
                    sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f")
  entries+=$'\n'
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [[ -f $f && $f != */psdkvx-deb-src.list ]] || continue
  lines+=$(sed -n -E 's/^deb(\s)/deb-src\1/p' "$f")
  lines+=$'\n'
done
if [[ -n ${entries//[$'\n ']/} ]]; then
  printf '%s\n' "$entries" | $SUDO tee /etc/apt/sources.list.d/psdkvx-deb-src.sources > /dev/null
fi
if [[ -n ${lines//[$'\n ']/} ]]; then
  printf '%s\n' "$lines" | $SUDO tee /etc/apt/sources.list.d/psdkvx-deb-src.list > /dev/null
fi
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
# Whether it worked.
apt-get source --print-uris "$package=$version" > /dev/null 2>&1
