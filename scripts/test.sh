#!/usr/bin/env bash
# Installs what the tests need (Debian packages through apt-get when run as root), checks
# that every C++ file is formatted, then builds the tool four times -- optimised with
# warnings as errors, with AddressSanitizer and UndefinedBehaviorSanitizer, as
# tessarwick.exe for Windows with mingw-w64, and for 64-bit Arm Linux with Debian's cross
# compiler -- and runs the whole suite against each build, the Windows one under wine and
# the Arm one under qemu; then checks the install tree and the Debian package made from the
# optimised build, and the Windows zip made from the windows build when there is one; last
# it runs each fuzz target for 30 seconds (scripts/fuzz.sh) when clang is there.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/install_missing.sh
# package:file that shows it is there
needed=(
  "cmake:/usr/bin/cmake"
  "g++:/usr/bin/g++"
  "libgtest-dev:/usr/include/gtest/gtest.h"
  "libbenchmark-dev:/usr/include/benchmark/benchmark.h"
  "ffmpeg:/usr/bin/ffmpeg"
  "mandoc:/usr/bin/mandoc"
  "man-db:/usr/bin/man"
  "lintian:/usr/bin/lintian"
  "clang:/usr/bin/clang++"
  "libclang-rt-14-dev:/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a"
  "googletest:/usr/src/googletest/CMakeLists.txt"
  "g++-mingw-w64-x86-64:/usr/bin/x86_64-w64-mingw32-g++-posix"
  "wine:/usr/bin/wine"
  "g++-aarch64-linux-gnu:/usr/bin/aarch64-linux-gnu-g++"
  "qemu-user:/usr/bin/qemu-aarch64"
  "clang-format-14:/usr/bin/clang-format-14"
)
install_missing skip "${needed[@]}"

echo "=== formatting"
if command -v clang-format-14 >/dev/null && git rev-parse --git-dir >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror
else
  echo "formatting not checked: it needs clang-format-14 and a git checkout" >&2
fi

# The windows and linux-arm64 presets run the release build's Linux test programs against
# their tool, under wine and under qemu.
for preset in release sanitize windows linux-arm64; do
  if [ "$preset" = windows ] && ! { command -v x86_64-w64-mingw32-g++-posix && command -v wine; } >/dev/null; then
    echo "=== windows build skipped: it needs g++-mingw-w64-x86-64 and wine" >&2
    continue
  fi
  if [ "$preset" = linux-arm64 ] && ! { command -v aarch64-linux-gnu-g++ && command -v qemu-aarch64; } >/dev/null; then
    echo "=== linux-arm64 build skipped: it needs g++-aarch64-linux-gnu and qemu-user" >&2
    continue
  fi
  echo "=== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  # Under wine a start now and then fails before the program runs (tests/support/run_tool.cpp
  # makes such a start again where it can tell); a windows suite that still failed is run
  # once more, and a failure that comes back stands.
  repeat=()
  if [ "$preset" = windows ]; then repeat=(--repeat until-pass:2); fi
  ctest --preset "$preset" "${repeat[@]}"
done

echo "=== packages"
bash tests/package/check_deb.sh build/release
if [ -x build/linux-arm64/tessarwick ]; then bash tests/package/check_deb.sh build/linux-arm64 arm64; fi
bash tests/package/check_zip.sh build/windows

echo "=== fuzzing"
bash scripts/fuzz.sh 30
