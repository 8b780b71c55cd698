#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each from its seed corpus for
# FUZZ_SECONDS seconds (30 by default); any finding fails the run. The
# targets run one after another; FUZZ_TARGETS="scan run" picks some. Inputs
# that reach new code are kept in build-fuzz/corpus/, findings in
# build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

# clang with its fuzzer runtime, besides what the tests need.
source tools/install_missing.sh
mapfile -t missing < <(missing_libraries)
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v clang++ >/dev/null || missing+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a \
  >/dev/null 2>&1 || missing+=(libclang-rt-dev)
[ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
install_missing "${missing[@]}"

seconds=${FUZZ_SECONDS:-30}
build=build-fuzz
targets=${FUZZ_TARGETS:-config history run scan state_load state_save text_forms}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVOR_FUZZ=ON -DTALVOR_TESTS=OFF \
  >/dev/null
# Only the targets to run are built.
read -ra names <<<"$targets"
cmake --build "$build" --target "${names[@]/#/talvor_fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/findings"
failed=()
for target in $targets; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target, $seconds s"
  if ! "$build/tests/fuzz/talvor_fuzz_$target" "$corpus" \
    "tests/fuzz/corpus/$target" -max_total_time="$seconds" -max_len=16384 \
    -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-" >"$build/$target.log" 2>&1; then
    tail -n 40 "$build/$target.log"
    failed+=("$target")
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' \
    "$build/$target.log" || true
done
count=$(wc -w <<<"$targets")
echo "fuzz: $((count - ${#failed[@]})) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]} (inputs in $build/findings/)" >&2
  exit 1
fi
