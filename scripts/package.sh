#!/usr/bin/env bash
# Makes the release packages in build/packages, each with its SHA-256 sum beside it
# (NAME.sha256, checked with `sha256sum -c NAME.sha256` in that directory):
#   tessarwick_<version>_amd64.deb     cpack -G DEB in the release build
#   tessarwick_<version>_arm64.deb     cpack -G DEB in the linux-arm64 build (cross-built)
#   tessarwick-<version>-win64.zip     cpack -G ZIP in the windows build (MinGW-w64)
# Run as root on Debian, it first installs what the builds need through apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/install_missing.sh
# package:file that shows it is there
needed=(
  "cmake:/usr/bin/cmake"
  "g++:/usr/bin/g++"
  "libgtest-dev:/usr/include/gtest/gtest.h"
  "libbenchmark-dev:/usr/include/benchmark/benchmark.h"
  "googletest:/usr/src/googletest/CMakeLists.txt"
  "g++-mingw-w64-x86-64:/usr/bin/x86_64-w64-mingw32-g++-posix"
  "g++-aarch64-linux-gnu:/usr/bin/aarch64-linux-gnu-g++"
)
install_missing stop "${needed[@]}"

version=$(sed -n 's/^project(tessarwick VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
out=build/packages
mkdir -p "$out"

# build_package PRESET GENERATOR FILE
build_package() {
  local preset=$1 generator=$2 file=$3
  echo "=== $file"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  rm -f "build/$preset/$file"
  (cd "build/$preset" && cpack -G "$generator")
  cp "build/$preset/$file" "$out/$file"
  (cd "$out" && sha256sum "$file" > "$file.sha256")
}

build_package release DEB "tessarwick_${version}_amd64.deb"
build_package linux-arm64 DEB "tessarwick_${version}_arm64.deb"
build_package windows ZIP "tessarwick-${version}-win64.zip"

echo "=== $out"
(cd "$out" && for sum in *.sha256; do cat "$sum"; done && sha256sum --quiet -c ./*.sha256)
ls -l "$out"
