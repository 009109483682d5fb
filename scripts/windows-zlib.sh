#!/usr/bin/env bash
# Fetches zlib's source for the Windows build (cmake/WindowsZlib.cmake builds it into the
# programs) into build-windows/zlib-source, once: the source package of the host's zlib, the
# version the Linux build links, from the host's own archive, so that both builds deflate to
# the same bytes. Without deb-src entries (scripts/windows-qt.sh adds them) it says so and the
# Windows build links the system's slower zlib for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
destination=build-windows/zlib-source
version=$(dpkg-query -W -f='${Version}' zlib1g-dev)
if [[ -f $destination/deflate.c && $(cat "$destination/.debian-version" 2> /dev/null) == "$version" ]]; then
  exit 0
fi
if ! apt-get source --print-uris "zlib=$version" > /dev/null 2>&1; then
  echo "windows-zlib: no source package zlib=$version in the archives (no deb-src entries?):" \
    "the Windows build links the system's zlib for Windows" >&2
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source --download-only "zlib=$version" > /dev/null 2>&1)
tar -xf "$work"/zlib_*.orig.tar.* -C "$work"
rm -rf "$destination"
mkdir -p "$(dirname "$destination")"
mv "$work"/zlib-*/ "$destination"
echo "$version" > "$destination/.debian-version"
echo "windows-zlib: zlib $version's source in $destination"
