#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the build needs beyond what a
# fresh machine has: with "player", only what the terminal player itself
# needs; without, everything the tests need too. Packages already present are
# left alone; nothing is fetched from anywhere but the package archive.
set -euo pipefail

player_packages=(
  cmake
  g++
  libncurses-dev     # terminfo, for what colours a terminal takes
)
test_packages=(
  libgtest-dev
  libvterm-dev       # the terminal emulator the pseudo-terminal tests read the player through
  clang              # libFuzzer targets
  libclang-rt-14-dev
  # The DOS program's end-to-end tests: DOSBox to run it, Python to read the
  # dumps, objdump (binutils) to find the call a run-time error names.
  dosbox
  python3
  binutils
)

packages=("${player_packages[@]}")
[ "${1:-}" = player ] || packages+=("${test_packages[@]}")

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
