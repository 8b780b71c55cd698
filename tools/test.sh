#!/usr/bin/env bash
# Builds the program and its tests and runs them all.
# TALVOR_SANITIZE=ON builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and any report fails the run;
# TALVOR_BUILD_TYPE=Release builds as a release is built, TALVOR_WERROR=ON
# fails the build on any warning, and CC=clang CXX=clang++ builds with clang.
set -euo pipefail
cd "$(dirname "$0")/.."

# What the build and the tests need beyond a C++ toolchain: the libraries,
# GoogleTest and faketime, and the programs that read what talvor-trends
# writes: tidy and a browser for its page, the parsers of its exports.
source tools/install_missing.sh
mapfile -t missing < <(missing_libraries)
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v faketime >/dev/null || missing+=(faketime)
[ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
command -v tidy >/dev/null || missing+=(tidy)
command -v chromium >/dev/null || missing+=(chromium)
command -v chromedriver >/dev/null || missing+=(chromium-driver)
/usr/bin/python3 -c 'import selenium' 2>/dev/null || missing+=(python3-selenium)
command -v promtool >/dev/null || missing+=(prometheus)
command -v prometheus-node-exporter >/dev/null ||
  missing+=(prometheus-node-exporter)
/usr/bin/python3 -c 'import prometheus_client' 2>/dev/null ||
  missing+=(python3-prometheus-client)
/usr/bin/python3 -c 'import PIL' 2>/dev/null || missing+=(python3-pil)
[ -e /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] ||
  missing+=(fonts-dejavu-core)
install_missing "${missing[@]}"

sanitize=${TALVOR_SANITIZE:-OFF}
type=${TALVOR_BUILD_TYPE:-RelWithDebInfo}
werror=${TALVOR_WERROR:-OFF}
build=build
if [ "$sanitize" = ON ]; then
  build=build-sanitize
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
# Another compiler (CXX=clang++) or build type builds beside the usual one.
if [ -n "${CXX:-}" ] || [ "$type" != RelWithDebInfo ]; then
  build="$build-$(basename "${CXX:-c++}")-$type"
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
  -DTALVOR_SANITIZE="$sanitize" -DTALVOR_WERROR="$werror" \
  -DTALVOR_TESTS=ON >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
