#!/usr/bin/env bash
# Builds the Debian package from a Release build (build-package/) and checks it the way a user
# would meet it, without installing anything: unpacked into a scratch root, its exporter prints
# its version and exports the sample document into valid PNGs, it recommends (never requires) the
# fonts layer names need, its manual pages format without warnings, its menu entry passes
# desktop-file-validate, opens PSD files and points at files the package holds, its AppStream
# metadata passes appstreamcli validate, and lintian finds no error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DPSDKVX_BUILD_TESTS=OFF > /dev/null
cmake --build build-package -j"$(nproc)" > /dev/null
rm -f build-package/psdkvx_*.deb
(cd build-package && cpack -G DEB > cpack.log 2>&1) || { cat build-package/cpack.log >&2; exit 1; }

fail() {
  echo "check-package: $*" >&2
  exit 1
}

version=$(sed -n 's/^project(psdkvx VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || fail "no version in the project() line of CMakeLists.txt"
deb="build-package/psdkvx_${version}_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || fail "cpack did not make $deb"
[[ $(dpkg-deb -f "$deb" Package) == psdkvx && $(dpkg-deb -f "$deb" Version) == "$version" ]] ||
  fail "$deb: the control file names another package or version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 zlib1g libqt6widgets6; do
  grep -qE "(^|, )$library( |,|\$)" <<< "$depends" || fail "$deb: $library missing from Depends: $depends"
done
# The fonts layer names may need are recommended, never required.
recommends=$(dpkg-deb -f "$deb" Recommends)
for font in fonts-noto-cjk fonts-noto-color-emoji; do
  grep -qE "(^|, )$font( |,|\$)" <<< "$recommends" || fail "$deb: $font missing from Recommends: $recommends"
  if grep -qE "(^|, )$font( |,|\$)" <<< "$depends"; then fail "$deb: $font is in Depends: $depends"; fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

# The programs, run from where the package puts them.
[[ $("$root/usr/bin/psdkvx-export" --version) == "psdkvx-export $version" ]] ||
  fail "psdkvx-export --version does not print \"psdkvx-export $version\""
[[ $(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/psdkvx" --version) == "psdkvx $version" ]] ||
  fail "psdkvx --version does not print \"psdkvx $version\" without a display"
mkdir "$scratch/work"
cp samples/sample.psd "$scratch/work/"
"$root/usr/bin/psdkvx-export" --yes "$scratch/work/sample.psd" > /dev/null ||
  fail "the unpacked psdkvx-export could not export samples/sample.psd"
[[ -s $scratch/work/sample.KVX ]] || fail "no project file written for samples/sample.psd"
pngs=("$scratch"/work/*.png)
[[ -f ${pngs[0]} ]] || fail "no PNG written for samples/sample.psd"
pngcheck -q "${pngs[@]}" > /dev/null || fail "pngcheck rejects an exported PNG: $(pngcheck -q "${pngs[@]}")"

# The manual pages: present for both programs and free of formatting warnings.
for page in psdkvx psdkvx-export; do
  file="$root/usr/share/man/man1/$page.1.gz"
  [[ -f $file ]] || fail "no manual page $page(1)"
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 > /dev/null)
  [[ -z $warnings ]] || fail "the manual page $page(1) gives warnings:"$'\n'"$warnings"
  text=$(MANWIDTH=80 man -l "$file" 2> /dev/null)
  [[ $text == *"psdkvx $version"* ]] ||
    fail "the manual page $page(1) does not carry version $version"
done

# The menu entry, named after the AppStream id (desktops match the running window to its
# entry, and software centres the entry to its metadata, by that name), its program and its
# icon in every size.
appstream_id=$(sed -n 's|^ *<id>\(.*\)</id> *$|\1|p' "$root/usr/share/metainfo/"*.metainfo.xml | head -n 1)
[[ -n $appstream_id ]] || fail "no AppStream id in usr/share/metainfo"
entry="$root/usr/share/applications/$appstream_id.desktop"
[[ -f $entry ]] || fail "no menu entry usr/share/applications/$appstream_id.desktop"
grep -q "<launchable type=\"desktop-id\">$appstream_id.desktop</launchable>" \
  "$root/usr/share/metainfo/$appstream_id.metainfo.xml" ||
  fail "the AppStream metadata does not launch $appstream_id.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $(basename "$entry")"
grep -qx 'Exec=psdkvx %f' "$entry" || fail "the menu entry does not start psdkvx with the file to open (%f)"
grep -qE '^MimeType=(.*;)?image/vnd\.adobe\.photoshop;' "$entry" ||
  fail "the menu entry does not offer to open PSD files (MimeType image/vnd.adobe.photoshop)"
icons="$root/usr/share/icons/hicolor"
[[ -f $icons/scalable/apps/psdkvx.svg ]] || fail "no scalable icon"
for size in 16 32 48 64 128 256; do
  icon="$icons/${size}x${size}/apps/psdkvx.png"
  [[ $(file -b "$icon" 2> /dev/null) == "PNG image data, $size x $size,"* ]] ||
    fail "usr/share/icons/hicolor/${size}x${size}/apps/psdkvx.png is not a $size x $size PNG"
done
[[ -f $root/usr/share/doc/psdkvx/copyright ]] || fail "no copyright file"

# The AppStream metadata, alone and with the menu entry and icons it names.
metainfo="$root/usr/share/metainfo/org.example.psdkvx.metainfo.xml"
[[ -f $metainfo ]] || fail "no AppStream metadata usr/share/metainfo/org.example.psdkvx.metainfo.xml"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream metadata has no release $version"
appstreamcli validate --no-net "$metainfo" > "$scratch/appstream.log" 2>&1 ||
  fail "appstreamcli validate rejects the AppStream metadata:"$'\n'"$(cat "$scratch/appstream.log")"
appstreamcli validate-tree --no-net "$root" > "$scratch/appstream.log" 2>&1 ||
  fail "appstreamcli validate-tree rejects the unpacked package:"$'\n'"$(cat "$scratch/appstream.log")"

# Debian's own checks of the package: errors fail, warnings are shown.
lintian --fail-on error "$deb" > "$scratch/lintian.log" 2>&1 ||
  fail "lintian finds errors in $deb:"$'\n'"$(cat "$scratch/lintian.log")"
grep -v 'running with root privileges' "$scratch/lintian.log" >&2 || true

echo "check-package: $deb passed (version $version, ${#pngs[@]} PNGs from samples/sample.psd)"
