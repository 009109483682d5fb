# Sourced by the Windows checks: sets linux_exporter to a Release build of the Linux
# psdkvx-export to compare with. The package check's build has one (scripts/test.sh runs it
# first): brought up to date, which costs nothing when it is; otherwise one is built.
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
