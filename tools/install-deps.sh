#!/usr/bin/env bash
# Installs the Debian packages Tavrin needs to build and test, when any is missing.
# Safe to run again: it does nothing once everything is there.
set -euo pipefail

packages=(
  # toolchain; mold links faster than the default linker (used when installed)
  cmake ninja-build g++ pkg-config git clang-format mold
  # fuzzing: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # libraries
  libcli11-dev nlohmann-json3-dev libcurl4-openssl-dev libtinyxml2-dev
  libcpp-httplib-dev libssl-dev openssl gsoap libgsoap-dev
  # the scanner window; xvfb and xauth give it a virtual display in the lab, the fonts a face
  qt6-base-dev qt6-qpa-plugins libgl-dev xvfb xauth fonts-dejavu-core
  # tests and benchmarks; the lab tests read the simulator's record with jq and talk to it with curl
  libgtest-dev libgmock-dev libbenchmark-dev jq curl
  # the lab
  iproute2
  # the Debian packages and their checks; the icon rendered from its SVG; manual pages read back
  dpkg-dev file lintian desktop-file-utils appstream librsvg2-bin icoutils man-db groff-base
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if ((EUID != 0)); then
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
