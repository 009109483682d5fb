#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, only those missing.
set -euo pipefail
packages=(cmake g++ clang make pkg-config qt6-base-dev zlib1g-dev libgtest-dev libgmock-dev
          libbenchmark-dev libpng-dev pngcheck nlohmann-json3-dev libcli11-dev libxxhash-dev libclang-rt-14-dev
          util-linux time librsvg2-bin dpkg-dev file desktop-file-utils man-db lintian appstream)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO=sudo
  # Another apt run (an unattended upgrade) may hold the lock for a while: wait for it.
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
