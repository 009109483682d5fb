#!/usr/bin/env bash
# Fetches zlib's source for the Windows build (cmake/WindowsZlib.cmake builds it into the
# programs) once per machine, into the cache Qt for Windows is kept in, and prints its folder
# (the last line of output): the source package of the host's zlib, the version the Linux build
# links, from the host's own archive, so that both builds deflate to the same bytes. Where it
# cannot be had it says so, prints nothing, and the Windows build links the system's slower zlib
# for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(dpkg-query -W -f='${Version}' zlib1g-dev)
destination=${XDG_CACHE_HOME:-$HOME/.cache}/psdkvx/zlib-${version//[:]/_}
if [[ -f $destination/deflate.c && $(cat "$destination/.debian-version" 2> /dev/null) == "$version" ]]; then
  echo "$destination"
  exit 0
fi
if ! bash scripts/deb-src.sh zlib "$version"; then
  echo "windows-zlib: no source package zlib=$version in the archives:" \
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
echo "windows-zlib: zlib $version's source in $destination" >&2
echo "$destination"
