# Sourced by the scripts that need Debian packages: install_packages PACKAGE... installs those
# of the packages named that are not installed yet, without their recommended packages, as root
# or through sudo, and says which on standard output. Nothing is asked of apt when all are there.
install_packages() {
  local package missing=() sudo=()
  for package in "$@"; do
    [[ $(dpkg-query -W -f='${Status}' "$package" 2> /dev/null) == "install ok installed" ]] ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  # Another apt run (an unattended upgrade) may hold the lock for a while: wait for it.
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}"
}
