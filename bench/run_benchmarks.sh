#!/usr/bin/env bash
# Benchmarks for TALVOR.
#
#   bash bench/run_benchmarks.sh
#
# Builds a Release build in build-bench/, writes synthetic caller logs into a
# temporary directory and measures:
#   (a) a first scan (no TALVOR.DAT) of a 32,767-record log, next to
#       grep -F -c over the same log with every keyword TALVOR looks for;
#       and the same first scan in a directory on tmpfs, where the two
#       fsyncs of the state save cost nothing, next to cat of the log;
#   (b) the peak memory of a run on a 10-record and on a 32,767-record log;
#   (c) an incremental run that meets 10 new records, on a log of 20 records
#       and on a log of 32,767 records;
#   (d) the first scan of (a) with its output to a terminal (a
#       pseudo-terminal) next to the same with its output to a pipe;
#   (e) the large incremental run of (c) with a history TALVOR.HST of
#       BENCH_HISTORY_MB megabytes next to the same run without a history,
#       and the peak memory of both.
#
# Each timing runs its two commands in turns (bench/paired_runs.cc), output
# to a pipe unless said otherwise, and reports the minimum, median and
# maximum of each command's time and of the ratio over the pairs of runs.
# Before each talvor run, untimed, its directory is reset to the case and
# the reset is synced to the disk.
#
# Settings from the environment:
#   BENCH_RUNS              pairs of runs in (a) and (d)    (default 21)
#   BENCH_INCREMENTAL_RUNS  pairs of runs in (c) and (e)    (default 51)
#   BENCH_HISTORY_MB        size of the history in (e)      (default 50)
#   BENCH_SEED              seed of the generated logs      (default 1)
#   BENCH_TMPFS             a directory on tmpfs for (a)    (default: the
#                           first of /dev/shm, /run/user/UID, /tmp on tmpfs)
#   BENCH_NO_TIME_V=1       measure peak memory with bench/peak_rss.cc even
#                           if /usr/bin/time -v works
#   BENCH_TALVOR            a talvor program to measure instead of the one
#                           built here (an older build, say)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build-bench"
RUNS="${BENCH_RUNS:-21}"
INC_RUNS="${BENCH_INCREMENTAL_RUNS:-51}"
SEED="${BENCH_SEED:-1}"
HISTORY_MB="${BENCH_HISTORY_MB:-50}"

FULL=32767     # the most records TALVOR can scan
SEEN=32757     # records the previous run saw in the large incremental case
NEW=10         # records added since that run

export LC_ALL=C

say() { printf '==> %s\n' "$*" >&2; }
die() { printf 'run_benchmarks.sh: %s\n' "$*" >&2; exit 1; }

# --------------------------------------------------------------------------
# Build
# --------------------------------------------------------------------------
say "building Release in $BUILD"
cmake_args=(-S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTALVOR_TESTS=OFF)
if [[ ! -f "$BUILD/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
  cmake_args+=(-G Ninja)
fi
cmake "${cmake_args[@]}" >/dev/null
cmake --build "$BUILD" --target talvor_generate_log talvor_peak_rss \
  talvor_paired_runs >/dev/null
if ! cmake --build "$BUILD" --target talvor >"$BUILD/talvor-build.log" 2>&1; then
  tail -n 30 "$BUILD/talvor-build.log" >&2
  die "the talvor program does not build (log: $BUILD/talvor-build.log)"
fi

GEN="$BUILD/bench/talvor_generate_log"
PEAK="$BUILD/bench/talvor_peak_rss"
PAIRED="$BUILD/bench/talvor_paired_runs"
TALVOR="$BUILD/src/app/talvor"
if [[ ! -x "$TALVOR" ]]; then
  TALVOR="$(find "$BUILD" -type f -name talvor -perm -u+x | head -n 1)"
  [[ -n "$TALVOR" ]] || die "built talvor binary not found under $BUILD"
fi
if [[ -n "${BENCH_TALVOR:-}" ]]; then
  [[ -x "$BENCH_TALVOR" ]] || die "BENCH_TALVOR is not an executable: $BENCH_TALVOR"
  TALVOR="$(cd "$(dirname "$BENCH_TALVOR")" && pwd)/$(basename "$BENCH_TALVOR")"
fi

USE_TIME_V=0
if [[ "${BENCH_NO_TIME_V:-0}" != 1 ]] && [[ -x /usr/bin/time ]] &&
   /usr/bin/time -v true >/dev/null 2>&1; then
  USE_TIME_V=1
fi

# --------------------------------------------------------------------------
# Workspace
# --------------------------------------------------------------------------
WORK="$(mktemp -d "${TMPDIR:-/tmp}/talvor-bench.XXXXXX")"
TMPFS_WORK=""
cleanup() {
  rm -rf -- "$WORK"
  if [[ -n "$TMPFS_WORK" ]]; then rm -rf -- "$TMPFS_WORK"; fi
}
trap cleanup EXIT

on_tmpfs() { [[ -d "$1" && -w "$1" && "$(stat -f -c %T "$1" 2>/dev/null)" == tmpfs ]]; }
for candidate in ${BENCH_TMPFS:-} /dev/shm "/run/user/$(id -u)" /tmp; do
  if on_tmpfs "$candidate"; then
    TMPFS_WORK="$(mktemp -d "$candidate/talvor-bench.XXXXXX")"
    break
  fi
done

# Every case lives in a directory of its own holding TALVOR.CFG and
# CALLER.LOG; the configuration names its files relative to it, and
# TALVOR.DAT is written there as well.
make_case_dir() {
  local dir="$1" log="$2"
  mkdir -p "$dir"
  printf '%s\r\n' "Benchmark Board" "bench" "CALLER.LOG" "ALLTIME.TXT" \
    "TODAY.TXT" "YESTERDAY.TXT" "DROPPED.TXT" >"$dir/TALVOR.CFG"
  cp -- "$log" "$dir/CALLER.LOG"
}

# Records first..last (1-based) of a log.
slice_records() {
  local src="$1" count="$2" dst="$3"
  head -c $((count * 79)) -- "$src" >"$dst"
}
record_text() {
  dd if="$1" bs=79 skip=$(($2 - 1)) count=1 status=none
}

say "generating logs (seed $SEED)"
"$GEN" --records "$FULL" --seed "$SEED" "$WORK/full.log"
[[ $(stat -c %s "$WORK/full.log") -eq $((FULL * 79)) ]] ||
  die "generated log has the wrong size"
slice_records "$WORK/full.log" 10 "$WORK/ten.log"
slice_records "$WORK/full.log" 20 "$WORK/twenty.log"
slice_records "$WORK/full.log" "$SEEN" "$WORK/seen.log"

# The walk stops at the newest record equal to the remembered one; make
# sure none of the new records repeats it, or (c) would stop early.
for pair in "10 20" "$SEEN $FULL"; do
  read -r mark last <<<"$pair"
  for ((n = mark + 1; n <= last; n++)); do
    if [[ "$(record_text "$WORK/full.log" "$n" | od -An -c)" == \
          "$(record_text "$WORK/full.log" "$mark" | od -An -c)" ]]; then
      say "warning: record $n repeats record $mark; try another BENCH_SEED"
    fi
  done
done

# Every keyword of the classification and of the call timing, as the
# program lists them.
"$GEN" --keywords >"$WORK/keywords.txt"
KEYWORD_COUNT=$(wc -l <"$WORK/keywords.txt")

# A reset script empties a case directory down to TALVOR.CFG and CALLER.LOG
# and then copies in the saved state, if any. It ends by putting its own
# changes on the disk, so that the timed run's fsyncs commit that run's
# files alone and not also the deletions and copies of the reset before it.
write_reset() {
  local script="$1" dir="$2" snapshot="${3:-}"
  {
    printf 'set -e\ncd %q\n' "$dir"
    printf 'find . -mindepth 1 -maxdepth 1 ! -name TALVOR.CFG ! -name CALLER.LOG -exec rm -rf {} +\n'
    if [[ -n "$snapshot" ]]; then
      printf 'for f in %q/*; do if [ -e "$f" ]; then cp -p -- "$f" .; fi; done\n' \
        "$snapshot"
    fi
    printf 'sync -f .\n'
  } >"$script"
}

# The S1 sentence of a report ("There have been N callers ..."), trimmed.
report_calls_line() {
  local file="$1"
  if [[ -f "$file" ]]; then
    sed -n '4p' "$file" | tr -d '\r' | sed 's/^ *//'
  else
    echo "(no report written)"
  fi
}

# --------------------------------------------------------------------------
# Timing
# --------------------------------------------------------------------------
# paired CSV RUNS  NAME_A DIR_A PREPARE_A OUTPUT_A CMD_A  NAME_B DIR_B ...
# Writes "name,min,median,max" for both commands (ms) and for the ratio.
paired() {
  local csv="$1" runs="$2"
  shift 2
  local args=(--runs "$runs" --warmup 2)
  while (($#)); do
    args+=(--name "$1" --dir "$2" --prepare "$3" --output "$4" --run "$5")
    shift 5
  done
  "$PAIRED" "${args[@]}" >"$csv"
  say "$(tr '\n' ' ' <"$csv")"
}

# field CSV NAME COLUMN: 2 min, 3 median, 4 max
field() { awk -F, -v n="$2" -v c="$3" '$1 == n { print $c }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
verdict() {
  awk -v r="$1" -v t="$2" 'BEGIN {
    if (r == "n/a" || r == "") print "n/a"; else if (r + 0 <= t + 0) print "ok"; else print "OVER" }'
}

# --------------------------------------------------------------------------
# (a) first scan vs grep, and without the cost of the save vs cat
# --------------------------------------------------------------------------
say "(a) first scan of $FULL records, talvor vs grep -F -c ($RUNS pairs)"
A="$WORK/a"
make_case_dir "$A" "$WORK/full.log"
write_reset "$WORK/reset_a.sh" "$A"

# One checked run first, so a broken program is noticed in the summary.
bash "$WORK/reset_a.sh"
a_rc=0
(cd "$A" && "$TALVOR" TALVOR.CFG >"$WORK/a_check.out" 2>&1) || a_rc=$?
a_check="exit $a_rc; all-time report: $(report_calls_line "$A/ALLTIME.TXT")"
a_state="no"
[[ -f "$A/TALVOR.DAT" ]] && a_state="yes"

paired "$WORK/a.csv" "$RUNS" \
  talvor "$A" "bash $WORK/reset_a.sh" pipe "$TALVOR TALVOR.CFG" \
  grep "$A" "" pipe "$(command -v grep) -F -c -f $WORK/keywords.txt $A/CALLER.LOG"
grep_count=$(grep -F -c -f "$WORK/keywords.txt" "$A/CALLER.LOG" || true)

if [[ -n "$TMPFS_WORK" ]]; then
  say "(a) the same on tmpfs ($TMPFS_WORK), talvor vs cat ($RUNS pairs)"
  AT="$TMPFS_WORK/a"
  make_case_dir "$AT" "$WORK/full.log"
  write_reset "$WORK/reset_at.sh" "$AT"
  paired "$WORK/at.csv" "$RUNS" \
    talvor "$AT" "bash $WORK/reset_at.sh" pipe "$TALVOR TALVOR.CFG" \
    cat "$AT" "" pipe "$(command -v cat) $AT/CALLER.LOG"
fi

# --------------------------------------------------------------------------
# (b) peak memory
# --------------------------------------------------------------------------
say "(b) peak memory, 10 records vs $FULL records"
peak_rss_kb() {
  local dir="$1" best=0 kb i
  for ((i = 0; i < 3; i++)); do
    (cd "$dir" && find . -mindepth 1 -maxdepth 1 ! -name TALVOR.CFG \
       ! -name CALLER.LOG -exec rm -rf {} +)
    if ((USE_TIME_V)); then
      (cd "$dir" && /usr/bin/time -v "$TALVOR" TALVOR.CFG \
         >"$WORK/b.out" 2>"$WORK/b.time") || true
      kb=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' \
             "$WORK/b.time")
    else
      (cd "$dir" && "$PEAK" "$TALVOR" TALVOR.CFG \
         >"$WORK/b.out" 2>"$WORK/b.time") || true
      kb=$(awk '/^peak_rss_kb / { print $2 }' "$WORK/b.time")
    fi
    kb=${kb:-0}
    ((kb > best)) && best=$kb
  done
  echo "$best"
}
make_case_dir "$WORK/b_small" "$WORK/ten.log"
make_case_dir "$WORK/b_large" "$WORK/full.log"
rss_small=$(peak_rss_kb "$WORK/b_small")
rss_large=$(peak_rss_kb "$WORK/b_large")
rss_tool="/usr/bin/time -v"
((USE_TIME_V)) || rss_tool="talvor_peak_rss (getrusage)"

# --------------------------------------------------------------------------
# (c) incremental runs
# --------------------------------------------------------------------------
say "(c) incremental run over $NEW new records, $FULL-record vs 20-record log ($INC_RUNS pairs)"
# setup_incremental NAME SEEN_LOG FULL_LOG: analyse SEEN_LOG, keep the
# resulting state and reports, then put FULL_LOG in its place. It is analysed
# twice: the first run's state ends in NEW, and the second run (which finds
# nothing new) saves today's date, so the timed runs are ordinary runs of the
# same day and not each the first run of a new day.
setup_incremental() {
  local name="$1" seen_log="$2" full_log="$3"
  local dir="$WORK/c_$name" snap="$WORK/c_${name}_state"
  make_case_dir "$dir" "$seen_log"
  (cd "$dir" && "$TALVOR" TALVOR.CFG >/dev/null 2>&1) || true
  (cd "$dir" && "$TALVOR" TALVOR.CFG >/dev/null 2>&1) || true
  mkdir -p "$snap"
  (cd "$dir" && find . -mindepth 1 -maxdepth 1 ! -name TALVOR.CFG \
     ! -name CALLER.LOG -exec cp -p -- {} "$snap/" \;)
  cp -- "$full_log" "$dir/CALLER.LOG"
  write_reset "$WORK/reset_c_$name.sh" "$dir" "$snap"
}
setup_incremental small "$WORK/ten.log" "$WORK/twenty.log"
setup_incremental large "$WORK/seen.log" "$WORK/full.log"
c_state="no"
[[ -f "$WORK/c_large_state/TALVOR.DAT" ]] && c_state="yes"

# What one incremental run leaves in the daily report: with a working state
# file it holds only what the 10 new records show.
for name in small large; do
  bash "$WORK/reset_c_$name.sh"
  (cd "$WORK/c_$name" && "$TALVOR" TALVOR.CFG >/dev/null 2>&1) || true
  printf -v "c_check_$name" '%s' "$(report_calls_line "$WORK/c_$name/TODAY.TXT")"
done

paired "$WORK/c.csv" "$INC_RUNS" \
  large "$WORK/c_large" "bash $WORK/reset_c_large.sh" pipe "$TALVOR TALVOR.CFG" \
  small "$WORK/c_small" "bash $WORK/reset_c_small.sh" pipe "$TALVOR TALVOR.CFG"

# --------------------------------------------------------------------------
# (e) incremental run with a long history vs none
# --------------------------------------------------------------------------
say "(e) incremental run of (c) with a ${HISTORY_MB} MB history vs none ($INC_RUNS pairs)"
# The history of (c)'s large case, after earlier lines that fill it to
# HISTORY_MB megabytes; its last two lines stay the ones that name the
# state. The history is only ever appended to, so the reset cuts it back to
# its length instead of copying it.
mkdir -p "$WORK/e_long_state" "$WORK/e_none_state"
cp -p -- "$WORK"/c_large_state/* "$WORK/e_long_state/"
cp -p -- "$WORK"/c_large_state/* "$WORK/e_none_state/"
rm -f -- "$WORK/e_none_state/TALVOR.HST" "$WORK/e_long_state/TALVOR.HST"
for name in long none; do
  make_case_dir "$WORK/e_$name" "$WORK/full.log"
done
first_line="$(head -n 1 "$WORK/c_large_state/TALVOR.HST")"
{
  target=$((HISTORY_MB * 1024 * 1024))
  block="$(for _ in $(seq 64); do printf '%s\n' "$first_line"; done)"
  written=0
  while ((written < target)); do
    printf '%s\n' "$block"
    written=$((written + ${#block} + 1))
  done
  cat -- "$WORK/c_large_state/TALVOR.HST"
} >"$WORK/e_long/TALVOR.HST"
history_bytes=$(stat -c %s "$WORK/e_long/TALVOR.HST")
write_history_reset() {
  local script="$1" dir="$2" snapshot="$3" keep="$4"
  {
    printf 'set -e\ncd %q\n' "$dir"
    printf 'find . -mindepth 1 -maxdepth 1 ! -name TALVOR.CFG ! -name CALLER.LOG ! -name TALVOR.HST -exec rm -rf {} +\n'
    if [[ -n "$keep" ]]; then
      printf 'truncate -s %d TALVOR.HST\n' "$keep"
    else
      printf 'rm -f TALVOR.HST\n'
    fi
    printf 'for f in %q/*; do if [ -e "$f" ]; then cp -p -- "$f" .; fi; done\n' \
      "$snapshot"
    printf 'sync -f .\n'
  } >"$script"
}
write_history_reset "$WORK/reset_e_long.sh" "$WORK/e_long" "$WORK/e_long_state" \
  "$history_bytes"
write_history_reset "$WORK/reset_e_none.sh" "$WORK/e_none" "$WORK/e_none_state" ""
# Both runs count the same: their daily reports agree.
for name in long none; do
  bash "$WORK/reset_e_$name.sh"
  (cd "$WORK/e_$name" && "$TALVOR" TALVOR.CFG >/dev/null 2>&1) || true
  printf -v "e_check_$name" '%s' "$(report_calls_line "$WORK/e_$name/TODAY.TXT")"
done
e_lines=$(($(wc -l <"$WORK/e_long/TALVOR.HST")))
paired "$WORK/e.csv" "$INC_RUNS" \
  long "$WORK/e_long" "bash $WORK/reset_e_long.sh" pipe "$TALVOR TALVOR.CFG" \
  none "$WORK/e_none" "bash $WORK/reset_e_none.sh" pipe "$TALVOR TALVOR.CFG"
# peak_rss_kb resets a directory with its own script first.
peak_after_reset() {
  local name="$1" best=0 kb
  for _ in 1 2 3; do
    bash "$WORK/reset_e_$name.sh"
    if ((USE_TIME_V)); then
      (cd "$WORK/e_$name" && /usr/bin/time -v "$TALVOR" TALVOR.CFG) \
        >/dev/null 2>"$WORK/e.time" || true
      kb=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$WORK/e.time")
    else
      (cd "$WORK/e_$name" && "$PEAK" "$TALVOR" TALVOR.CFG) >/dev/null 2>"$WORK/e.time" || true
      kb=$(awk '/^peak_rss_kb / { print $2 }' "$WORK/e.time")
    fi
    kb=${kb:-0}
    ((kb > best)) && best=$kb
  done
  echo "$best"
}
rss_e_long=$(peak_after_reset long)
rss_e_none=$(peak_after_reset none)

# --------------------------------------------------------------------------
# (d) output to a terminal vs to a pipe
# --------------------------------------------------------------------------
say "(d) first scan of $FULL records, output to a pseudo-terminal vs a pipe ($RUNS pairs)"
paired "$WORK/d.csv" "$RUNS" \
  terminal "$A" "bash $WORK/reset_a.sh" pty "$TALVOR TALVOR.CFG" \
  pipe "$A" "bash $WORK/reset_a.sh" pipe "$TALVOR TALVOR.CFG"

# --------------------------------------------------------------------------
# Summary
# --------------------------------------------------------------------------
# time_row LABEL CSV NAME: the command's min, median and max
time_row() {
  printf '%-50s %9s %9s %9s ms\n' "$1" "$(field "$2" "$3" 2)" \
    "$(field "$2" "$3" 3)" "$(field "$2" "$3" 4)"
}
# ratio_row LABEL CSV [TARGET [NAME]]: the ratio's min, median and max over
# pairs; NAME "cpu:ratio" gives the ratio of processor times instead.
ratio_row() {
  local target="" name="${4:-ratio}"
  if [[ -n "${3:-}" ]]; then
    target="   target median <= $3: $(verdict "$(field "$2" "$name" 3)" "$3")"
  fi
  printf '%-50s %9s %9s %9s%s\n' "$1" "$(field "$2" "$name" 2)" \
    "$(field "$2" "$name" 3)" "$(field "$2" "$name" 4)" "$target"
}

b_ratio=$(ratio "$rss_large" "$rss_small")

echo
echo "TALVOR benchmarks  ($(date '+%Y-%m-%d %H:%M'), seed $SEED, timer: talvor_paired_runs)"
echo "binary: $TALVOR"
echo
printf '%-50s %9s %9s %9s\n' "case" "min" "median" "max"
printf '%-50s %9s %9s %9s\n' "----" "---" "------" "---"
time_row "(a) talvor, first scan, $FULL records" "$WORK/a.csv" talvor
time_row "(a) grep -F -c, $KEYWORD_COUNT keywords, same log" "$WORK/a.csv" grep
ratio_row "    ratio talvor / grep ($RUNS pairs)" "$WORK/a.csv" 0.7
ratio_row "    same, processor time (user + system)" "$WORK/a.csv" "" cpu:ratio
if [[ -n "$TMPFS_WORK" ]]; then
  time_row "(a) talvor, same run on tmpfs (no fsync cost)" "$WORK/at.csv" talvor
  time_row "(a) cat of the same log, on tmpfs" "$WORK/at.csv" cat
  ratio_row "    ratio talvor / cat ($RUNS pairs)" "$WORK/at.csv"
else
  echo "(a) no writable tmpfs found: the run without the save's cost is not measured"
fi
printf '%-50s %9s kB\n' "(b) peak RSS, 10 records" "$rss_small"
printf '%-50s %9s kB\n' "(b) peak RSS, $FULL records" "$rss_large"
printf '%-50s %9s\n' "    ratio $FULL / 10" "$b_ratio"
time_row "(c) incremental, $FULL records ($NEW new)" "$WORK/c.csv" large
time_row "(c) incremental, 20 records (10 new)" "$WORK/c.csv" small
ratio_row "    ratio large / small ($INC_RUNS pairs)" "$WORK/c.csv" 1.1
time_row "(e) incremental, ${HISTORY_MB} MB history" "$WORK/e.csv" long
time_row "(e) incremental, no history" "$WORK/e.csv" none
ratio_row "    ratio history / none ($INC_RUNS pairs)" "$WORK/e.csv" 1.1
printf '%-50s %9s kB\n' "(e) peak RSS, ${HISTORY_MB} MB history" "$rss_e_long"
printf '%-50s %9s kB\n' "(e) peak RSS, no history" "$rss_e_none"
time_row "(d) first scan, output to a pseudo-terminal" "$WORK/d.csv" terminal
time_row "(d) first scan, output to a pipe" "$WORK/d.csv" pipe
ratio_row "    ratio terminal / pipe ($RUNS pairs)" "$WORK/d.csv" 1.2
echo
echo "checks:"
echo "  (a) checked talvor run: $a_check"
echo "      state file written: $a_state; grep matching records: $grep_count of $FULL"
if [[ -n "$TMPFS_WORK" ]]; then
  echo "      the tmpfs run still writes and renames TALVOR.DAT; only its two"
  echo "      fsyncs (the file's and its directory's) cost nothing there"
fi
echo "  (b) measured with $rss_tool, highest of 3 runs each"
echo "  (c) state after the first run: $c_state"
echo "      daily report, small case: $c_check_small"
echo "      daily report, large case: $c_check_large"
if [[ "$c_state" != yes ]]; then
  echo "      (no TALVOR.DAT was written, so (c) timed full scans)"
fi
echo "  (e) history: $history_bytes bytes, $e_lines lines after the check run"
echo "      daily report, with the history: $e_check_long"
echo "      daily report, without:          $e_check_none"
