#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine (as root).
# Does nothing when everything is present already. Only what is used: clang's
# sanitizer runtimes (libclang-rt-14-dev) are merely recommended by clang, so
# they are named; lld is the faster linker that CMakeLists.txt picks up.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev lld
      libgtest-dev libgmock-dev libbenchmark-dev
      nlohmann-json3-dev libtsl-ordered-map-dev libsleef-dev
      libzstd-dev zlib1g-dev libmeshoptimizer-dev libpng-dev libicu-dev libtbb-dev
      libboost-dev libssl-dev ca-certificates)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
