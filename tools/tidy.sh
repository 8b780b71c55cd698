#!/usr/bin/env bash
# Checks the program's sources with clang-tidy as .clang-tidy says, on the
# compile commands of the usual build (a GCC build's warning options that
# clang does not know are let be). Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DTALVOR_TESTS=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
run-clang-tidy -p build -quiet -extra-arg=-Wno-unknown-warning-option \
  "$PWD/src/.*\\.cc\$" >build/tidy.log 2>&1 || {
  grep -E 'warning:|error:' build/tidy.log >&2 || cat build/tidy.log >&2
  exit 1
}
echo "clang-tidy: no findings in src/"
