#!/usr/bin/env bash
# Benchmark of talvor-trends.
#
#   bash bench/trends_bench.sh
#
# Builds a Release build in build-bench/, writes synthetic boards into a
# temporary directory with talvor_generate_history (TALVOR.CFG, TALVOR.DAT
# and a TALVOR.HST whose last line names that TALVOR.DAT):
#   ten    10 years, BENCH_RUNS_PER_DAY runs a day
#   one     1 year, the same runs a day
#   dense   1 year, ten times the runs a day: a history about as long as
#           ten's, over the days of one's
# and measures:
#   (a) talvor-trends writing every output it has (the four bulletins, the
#       page, the Prometheus, CSV and JSON exports, each to a file) next to
#       jq -c . over the same history, output to /dev/null, for ten and for
#       one; target: talvor-trends at most 0.2 times jq's time;
#   (b) the peak memory of that talvor-trends run for one, ten and dense: it
#       should grow with the days of the history, not with its length, so
#       dense should need what one needs.
#
# Each timing runs its two commands in turns (bench/paired_runs.cc), both
# started through a small script of their own, and reports the minimum,
# median and maximum of each command's time and of the ratio over the
# pairs of runs. talvor-trends replaces each output as it always does (a
# new file synced, renamed over the old, the directory synced).
#
# Settings from the environment:
#   BENCH_RUNS           pairs of runs for one           (default 21)
#   BENCH_LONG_RUNS      pairs of runs for ten           (default 11)
#   BENCH_RUNS_PER_DAY   runs a day of ten and one       (default 96)
#   BENCH_SEED           seed of the generated boards    (default 1)
#   BENCH_NO_TIME_V=1    measure peak memory with bench/peak_rss.cc even
#                        if /usr/bin/time -v works
#   BENCH_TRENDS         a talvor-trends program to measure instead of the
#                        one built here (an older build, say)
#
# Needs jq (Debian package jq).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build-bench"
RUNS="${BENCH_RUNS:-21}"
LONG_RUNS="${BENCH_LONG_RUNS:-11}"
RUNS_PER_DAY="${BENCH_RUNS_PER_DAY:-96}"
SEED="${BENCH_SEED:-1}"
TARGET=0.2

export LC_ALL=C

say() { printf '==> %s\n' "$*" >&2; }
die() { printf 'trends_bench.sh: %s\n' "$*" >&2; exit 1; }

JQ="$(command -v jq || true)"
[[ -n "$JQ" ]] || die "jq is needed (apt-get install jq)"
# The timer starts its commands without a search of PATH.
SHELL_BIN="$(command -v bash)"

# --------------------------------------------------------------------------
# Build
# --------------------------------------------------------------------------
say "building Release in $BUILD"
cmake_args=(-S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTALVOR_TESTS=OFF)
if [[ ! -f "$BUILD/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
  cmake_args+=(-G Ninja)
fi
cmake "${cmake_args[@]}" >/dev/null
cmake --build "$BUILD" --target talvor_peak_rss talvor_paired_runs >/dev/null
for target in talvor_generate_history talvor-trends; do
  if ! cmake --build "$BUILD" --target "$target" >"$BUILD/$target-build.log" 2>&1; then
    tail -n 30 "$BUILD/$target-build.log" >&2
    die "$target does not build (log: $BUILD/$target-build.log)"
  fi
done

GEN="$BUILD/bench/talvor_generate_history"
PEAK="$BUILD/bench/talvor_peak_rss"
PAIRED="$BUILD/bench/talvor_paired_runs"
TRENDS="$BUILD/src/trends/talvor-trends"
if [[ ! -x "$TRENDS" ]]; then
  TRENDS="$(find "$BUILD" -type f -name talvor-trends -perm -u+x | head -n 1)"
  [[ -n "$TRENDS" ]] || die "built talvor-trends binary not found under $BUILD"
fi
if [[ -n "${BENCH_TRENDS:-}" ]]; then
  [[ -x "$BENCH_TRENDS" ]] || die "BENCH_TRENDS is not an executable: $BENCH_TRENDS"
  TRENDS="$(cd "$(dirname "$BENCH_TRENDS")" && pwd)/$(basename "$BENCH_TRENDS")"
fi

USE_TIME_V=0
if [[ "${BENCH_NO_TIME_V:-0}" != 1 ]] && [[ -x /usr/bin/time ]] &&
   /usr/bin/time -v true >/dev/null 2>&1; then
  USE_TIME_V=1
fi

# --------------------------------------------------------------------------
# Workspace and boards
# --------------------------------------------------------------------------
WORK="$(mktemp -d "${TMPDIR:-/tmp}/talvor-trends-bench.XXXXXX")"
trap 'rm -rf -- "$WORK"' EXIT

# The outputs, in the order of the command line: option and file name.
OUTPUTS=(--days days.txt --months months.txt --hours hours.txt
         --totals totals.txt --html trends.html --prometheus trends.prom
         --csv trends.csv --json trends.json)

# board NAME YEARS RUNS_PER_DAY: the board's directory, with a directory
# for its outputs and the two scripts that are timed.
declare -A DAYS BYTES LINES
board() {
  local name="$1" years="$2" runs="$3" line args=() i
  local dir="$WORK/$name" out="$WORK/out_$name"
  line="$("$GEN" --years "$years" --runs-per-day "$runs" --seed "$SEED" "$dir")"
  say "$line"
  BYTES[$name]=$(stat -c %s "$dir/TALVOR.HST")
  LINES[$name]=$(($(wc -l <"$dir/TALVOR.HST")))
  DAYS[$name]=$(sed -n 's/.* \([0-9]*\) days .*/\1/p' <<<"$line")
  mkdir -p "$out"
  for ((i = 0; i < ${#OUTPUTS[@]}; i += 2)); do
    args+=("${OUTPUTS[i]}" "$out/${OUTPUTS[i + 1]}")
  done
  printf ' %q' -C "$dir" "${args[@]}" >"$WORK/args_$name"
  printf 'exec %q%s\n' "$TRENDS" "$(<"$WORK/args_$name")" >"$WORK/trends_$name.sh"
  printf 'exec %q -c . %q >/dev/null\n' "$JQ" "$dir/TALVOR.HST" \
    >"$WORK/jq_$name.sh"
}

say "generating boards (seed $SEED)"
board ten 10 "$RUNS_PER_DAY"
board one 1 "$RUNS_PER_DAY"
board dense 1 $((RUNS_PER_DAY * 10))

# One checked run of each first: it must succeed and say nothing, and the
# outputs that come out empty are not written yet (placeholders).
declare -A CHECK
for name in one ten; do
  rc=0
  bash "$WORK/trends_$name.sh" >"$WORK/check_$name.out" 2>&1 || rc=$?
  CHECK[$name]="exit $rc"
  if [[ -s "$WORK/check_$name.out" ]]; then
    CHECK[$name]+=", said: $(head -n 3 "$WORK/check_$name.out" | tr '\n' ' ')"
  fi
  ((rc == 0)) || die "talvor-trends fails on $name: $(cat "$WORK/check_$name.out")"
done
written=() empty=()
for ((i = 0; i < ${#OUTPUTS[@]}; i += 2)); do
  file="$WORK/out_ten/${OUTPUTS[i + 1]}"
  if [[ -s "$file" ]]; then
    written+=("${OUTPUTS[i]#--} $(stat -c %s "$file")")
  else
    empty+=("${OUTPUTS[i]#--}")
  fi
done

# The calls of all time, as jq adds them up from the history of one, and
# as the Prometheus export of talvor-trends has them.
jq_calls=$("$JQ" -n 'reduce inputs as $l (0;
  . + ($l.baseline.allTime.calls // 0) + ($l.add.calls // 0))' \
  "$WORK/one/TALVOR.HST")
trends_calls=$(awk '/^talvor_calls_total[{ ]/ { print $NF }' \
  "$WORK/out_one/trends.prom" 2>/dev/null || true)

# --------------------------------------------------------------------------
# (a) talvor-trends vs jq
# --------------------------------------------------------------------------
# paired CSV RUNS  NAME_A DIR_A CMD_A  NAME_B DIR_B CMD_B
# Writes "name,min,median,max" for both commands (ms) and for the ratio.
paired() {
  local csv="$1" runs="$2"
  shift 2
  local args=(--runs "$runs" --warmup 2)
  while (($#)); do
    args+=(--name "$1" --dir "$2" --output pipe --run "$3")
    shift 3
  done
  "$PAIRED" "${args[@]}" >"$csv"
  say "$(tr '\n' ' ' <"$csv")"
}

say "(a) 10 years: talvor-trends vs jq -c . ($LONG_RUNS pairs)"
paired "$WORK/a_ten.csv" "$LONG_RUNS" \
  trends "$WORK/ten" "$SHELL_BIN $WORK/trends_ten.sh" \
  jq "$WORK/ten" "$SHELL_BIN $WORK/jq_ten.sh"
say "(a) 1 year: talvor-trends vs jq -c . ($RUNS pairs)"
paired "$WORK/a_one.csv" "$RUNS" \
  trends "$WORK/one" "$SHELL_BIN $WORK/trends_one.sh" \
  jq "$WORK/one" "$SHELL_BIN $WORK/jq_one.sh"

# --------------------------------------------------------------------------
# (b) peak memory
# --------------------------------------------------------------------------
say "(b) peak memory of talvor-trends: 1 year, 10 years, 1 year dense"
# The highest of 3 runs, in kB; talvor-trends started directly, so that
# no shell's memory is counted.
peak_rss_kb() {
  local name="$1" best=0 kb args
  eval "args=($(<"$WORK/args_$name"))"
  for _ in 1 2 3; do
    if ((USE_TIME_V)); then
      /usr/bin/time -v "$TRENDS" "${args[@]}" >/dev/null 2>"$WORK/b.time" || true
      kb=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' \
             "$WORK/b.time")
    else
      "$PEAK" "$TRENDS" "${args[@]}" >/dev/null 2>"$WORK/b.time" || true
      kb=$(awk '/^peak_rss_kb / { print $2 }' "$WORK/b.time")
    fi
    kb=${kb:-0}
    ((kb > best)) && best=$kb
  done
  echo "$best"
}
# And the ten years read for one bulletin alone: the reading and adding up,
# without what the exports hold.
printf ' %q' -C "$WORK/ten" --totals "$WORK/out_ten/totals_alone.txt" \
  >"$WORK/args_ten_totals"
declare -A RSS
for name in one ten dense ten_totals; do RSS[$name]=$(peak_rss_kb "$name"); done
rss_tool="/usr/bin/time -v"
((USE_TIME_V)) || rss_tool="talvor_peak_rss (getrusage)"

# --------------------------------------------------------------------------
# Summary
# --------------------------------------------------------------------------
field() { awk -F, -v n="$2" -v c="$3" '$1 == n { print $c }' "$1"; }
verdict() {
  awk -v r="$1" -v t="$2" 'BEGIN {
    if (r == "n/a" || r == "") print "n/a"; else if (r + 0 <= t + 0) print "ok"; else print "OVER" }'
}
time_row() {
  printf '%-52s %9s %9s %9s ms\n' "$1" "$(field "$2" "$3" 2)" \
    "$(field "$2" "$3" 3)" "$(field "$2" "$3" 4)"
}
ratio_row() {
  local target="" name="${4:-ratio}"
  if [[ -n "${3:-}" ]]; then
    target="   target median <= $3: $(verdict "$(field "$2" "$name" 3)" "$3")"
  fi
  printf '%-52s %9s %9s %9s%s\n' "$1" "$(field "$2" "$name" 2)" \
    "$(field "$2" "$name" 3)" "$(field "$2" "$name" 4)" "$target"
}
mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1048576 }'; }
board_text() { echo "${DAYS[$1]} days, ${LINES[$1]} lines, $(mb "${BYTES[$1]}")"; }

# Memory: the dense board's history is about ten times one's, over the same
# days, so it must need no more than one (10 % for noise). The ten-year
# board's extra days each cost their figures and their part of the outputs
# (a row of the CSV and JSON exports): well below a quarter of the bytes of
# history a day holds, which a program that kept the lines would need.
dense_ratio=$(awk -v a="${RSS[dense]}" -v b="${RSS[one]}" \
  'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')
file_ratio=$(awk -v a="${BYTES[dense]}" -v b="${BYTES[one]}" \
  'BEGIN { printf "%.1f", a / b }')
per_day=$(awk -v a="${RSS[ten]}" -v b="${RSS[one]}" -v d="${DAYS[ten]}" \
  -v e="${DAYS[one]}" 'BEGIN { printf "%.2f", (a - b) / (d - e) }')
per_day_lines=$(awk -v b="${BYTES[ten]}" -v d="${DAYS[ten]}" \
  'BEGIN { printf "%.1f", b / d / 1024 }')
per_day_limit=$(awk -v l="$per_day_lines" 'BEGIN { printf "%.1f", l / 4 }')

echo
echo "talvor-trends benchmark  ($(date '+%Y-%m-%d %H:%M'), seed $SEED, timer: talvor_paired_runs)"
echo "binary: $TRENDS"
echo "boards: ten   $(board_text ten)"
echo "        one   $(board_text one)"
echo "        dense $(board_text dense)"
echo
printf '%-52s %9s %9s %9s\n' "case" "min" "median" "max"
printf '%-52s %9s %9s %9s\n' "----" "---" "------" "---"
time_row "(a) talvor-trends, all outputs, 10 years" "$WORK/a_ten.csv" trends
time_row "(a) jq -c . >/dev/null, same history" "$WORK/a_ten.csv" jq
ratio_row "    ratio talvor-trends / jq ($LONG_RUNS pairs)" "$WORK/a_ten.csv" "$TARGET"
ratio_row "    same, processor time (user + system)" "$WORK/a_ten.csv" "" cpu:ratio
time_row "(a) talvor-trends, all outputs, 1 year" "$WORK/a_one.csv" trends
time_row "(a) jq -c . >/dev/null, same history" "$WORK/a_one.csv" jq
ratio_row "    ratio talvor-trends / jq ($RUNS pairs)" "$WORK/a_one.csv" "$TARGET"
ratio_row "    same, processor time (user + system)" "$WORK/a_one.csv" "" cpu:ratio
printf '%-52s %9s kB   %s\n' "(b) peak RSS, 1 year" "${RSS[one]}" "$(mb "${BYTES[one]}")"
printf '%-52s %9s kB   %s\n' "(b) peak RSS, 10 years" "${RSS[ten]}" "$(mb "${BYTES[ten]}")"
printf '%-52s %9s kB   %s\n' "(b) peak RSS, 1 year dense" "${RSS[dense]}" "$(mb "${BYTES[dense]}")"
printf '%-52s %9s kB   %s\n' "(b) peak RSS, 10 years, --totals alone" "${RSS[ten_totals]}" \
  "$(mb "${BYTES[ten]}")"
printf '%-52s %9s   %s\n' "    ratio dense / 1 year (history ${file_ratio}x)" \
  "$dense_ratio" "target <= 1.10: $(verdict "$dense_ratio" 1.10)"
printf '%-52s %9s   %s\n' "    kB per extra day, 10 years over 1 year" "$per_day" \
  "target <= $per_day_limit (a quarter of a day's $per_day_lines kB of lines): $(verdict "$per_day" "$per_day_limit")"
echo
echo "checks:"
echo "  checked runs: 1 year ${CHECK[one]}; 10 years ${CHECK[ten]}"
if ((${#written[@]})); then
  echo "  outputs written (bytes, 10 years): $(IFS=,; echo "${written[*]}" | sed 's/,/, /g')"
fi
if ((${#empty[@]})); then
  echo "  outputs empty (placeholders at the time): ${empty[*]}"
fi
if [[ -n "$trends_calls" ]]; then
  calls_check="differ"
  [[ "$trends_calls" == "$jq_calls" ]] && calls_check="agree"
  echo "  calls of all time, 1 year: jq $jq_calls, Prometheus export $trends_calls ($calls_check)"
else
  echo "  calls of all time, 1 year: jq $jq_calls (no Prometheus figure to compare)"
fi
echo "  peak memory measured with $rss_tool, highest of 3 runs each"
