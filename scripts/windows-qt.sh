#!/usr/bin/env bash
# Qt for Windows, cross-built once from Debian's own source package of the host's Qt version and
# kept in a cache outside the work tree, so that every later run and every clone reuses it.
# Prints the folder Qt is installed in (its last line of output); everything else goes to
# standard error. As root on Debian 12 (it may add a deb-src entry and install packages).
#
# Only what the window and its tests use is built: Core, Gui, Widgets and Test as shared
# libraries (Qt is LGPL: the zip carries its DLLs unchanged), the windows and offscreen platform
# plugins, the windowsvista style and the image plugins. Every library Qt bundles is used from
# its own source tree, so nothing but the MinGW-w64 run-time is needed beside the DLLs.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix cmake ninja-build perl dpkg-dev xz-utils util-linux)
source scripts/install-packages.sh
install_packages "${packages[@]}" >&2

# The host's Qt gives the build its tools (moc, rcc, uic): the source must be the same version.
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
upstream_version=${host_version%%+*}
upstream_version=${upstream_version%%-*}

# The options decide the cache folder's name, so a change of them builds a Qt of its own.
options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_jpeg=OFF
  # Debian's source leaves out the tablet library; the windows plugin does not compile in this
  # version with OpenGL off and dynamic OpenGL on. Direct2D stays: without it Qt Gui leaves out
  # the DirectWrite font database that the windows plugin uses.
  -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_tabletevent=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_system_libb2=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_sqlite=OFF
)
options_hash=$(printf '%s\n' "${options[@]}" | sha256sum | cut -c1-10)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/psdkvx
prefix=$cache/qt-$upstream_version-win64-$options_hash
built_before() {
  [[ -f $prefix/.complete ]] || return 1
  echo "Qt $upstream_version for Windows: $prefix (built before)" >&2
  echo "$prefix"
}
built_before && exit 0
# One build at a time: a second run (another clone, another terminal) waits for the first and
# then finds its Qt, instead of deleting the folder the first is building in.
mkdir -p "$cache"
exec {lock}> "$cache/qt-build.lock"
if ! flock -n "$lock"; then
  echo "Another run is building Qt for Windows; waiting for it ($cache/qt-build.lock)" >&2
  flock "$lock"
fi
built_before && exit 0

echo "Building Qt $upstream_version for Windows into $prefix: this is done once, and takes" \
  "20 to 70 minutes depending on the cores." >&2
work=$cache/qt-$upstream_version-win64-$options_hash.build
rm -rf "$work" "$prefix"
mkdir -p "$work"

# The source package comes from the same archive as the host's packages.
bash scripts/deb-src.sh qt6-base "$host_version" || true # the fetch below says what is missing
(cd "$work" && apt-get source --download-only "qt6-base=$host_version" >&2) || {
  echo "Debian's source of qt6-base $host_version (the host's Qt) cannot be had; Qt for Windows" \
    "must be the host Qt's version, so it is not built." >&2
  exit 1
}
dsc=$(ls "$work"/qt6-base_*.dsc)
dsc_version=$(sed -n 's/^Version: //p' "$dsc")
if [[ $dsc_version != "$host_version" ]]; then
  echo "The source package is qt6-base $dsc_version but the host's Qt is $host_version: they" \
    "must match." >&2
  exit 1
fi
echo "Unpacking qt6-base $dsc_version" >&2
(cd "$work" && dpkg-source --no-check -x "$(basename "$dsc")" src > /dev/null)

cat > "$work/toolchain.cmake" << 'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

echo "Configuring Qt (a few minutes)" >&2
cmake -G Ninja -S "$work/src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "${options[@]}" > "$work/configure.log" 2>&1 || {
  tail -40 "$work/configure.log" >&2
  echo "Configuring Qt failed: $work/configure.log" >&2
  exit 1
}
echo "Building Qt" >&2
cmake --build "$work/build" -j"$(nproc)" > "$work/build.log" 2>&1 || {
  grep -E -m 20 'error|FAILED' "$work/build.log" >&2 || tail -40 "$work/build.log" >&2
  echo "Building Qt failed: $work/build.log" >&2
  exit 1
}
cmake --install "$work/build" > "$work/install.log" 2>&1
# The licences go with the DLLs; where the source came from is said beside them.
mkdir -p "$prefix/licenses"
cp "$work/src/LICENSES/"* "$prefix/licenses/" 2> /dev/null || true
cp "$work/src/debian/copyright" "$prefix/licenses/debian-copyright" 2> /dev/null || true
cat > "$prefix/licenses/SOURCE.txt" << EOF
These Qt $upstream_version libraries were built unchanged from Debian's source package
qt6-base $dsc_version (the package's original upstream tarball, qt6-base_${dsc_version%-*}.orig.tar.xz,
with Debian's patches), as "apt-get source qt6-base=$dsc_version" fetches it from Debian's archive.
EOF
touch "$prefix/.complete"
rm -rf "$work"
echo "Qt $upstream_version for Windows: $prefix" >&2
echo "$prefix"
