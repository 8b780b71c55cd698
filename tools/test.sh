#!/usr/bin/env bash
# Builds the program and its tests and runs them all.
# TALVOR_SANITIZE=ON builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

# What the build and the tests need beyond a C++ toolchain: the JSON and
# SHA-256 libraries, GoogleTest and faketime.
source tools/install_missing.sh
mapfile -t missing < <(missing_libraries)
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v faketime >/dev/null || missing+=(faketime)
[ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
install_missing "${missing[@]}"

sanitize=${TALVOR_SANITIZE:-OFF}
build=build
if [ "$sanitize" = ON ]; then
  build=build-sanitize
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVOR_SANITIZE="$sanitize" -DTALVOR_TESTS=ON >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
