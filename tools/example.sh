#!/usr/bin/env bash
# Builds the program and runs it on the bundled example in a scratch
# directory, then shows what it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/install_missing.sh
mapfile -t missing < <(missing_libraries)
install_missing "${missing[@]}"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTALVOR_TESTS=OFF >/dev/null
cmake --build build-release --target talvor
rm -rf scratch
mkdir scratch
cp examples/talvor.cfg examples/CALLER.LOG scratch/
cd scratch
../build-release/src/app/talvor talvor.cfg
for file in ALLTIME.TXT TODAY.TXT TALVOR.DAT TALVOR.HST; do
  printf '\n===== scratch/%s =====\n' "$file"
  tr -d '\r' < "$file"
done
