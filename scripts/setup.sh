#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, only those missing.
set -euo pipefail
packages=(cmake g++ clang make pkg-config qt6-base-dev zlib1g-dev libgtest-dev libgmock-dev
          libbenchmark-dev libpng-dev pngcheck nlohmann-json3-dev libcli11-dev libxxhash-dev libclang-rt-14-dev
          util-linux time librsvg2-bin dpkg-dev file desktop-file-utils man-db lintian appstream)
source "$(dirname "$0")/install-packages.sh"
install_packages "${packages[@]}"
