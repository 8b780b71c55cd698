#!/usr/bin/env bash
# Benchmarks for TALVOR.
#
#   bash bench/run_benchmarks.sh
#
# Builds a Release build in build-bench/, writes synthetic caller logs into a
# temporary directory and measures:
#   (a) a first scan (no TALVOR.DAT) of a 32,767-record log, next to
#       grep -F -c over the same log with every keyword TALVOR looks for;
#   (b) the peak memory of a run on a 10-record and on a 32,767-record log;
#   (c) an incremental run that meets 10 new records, on a log of 20 records
#       and on a log of 32,767 records.
#
# Settings from the environment:
#   BENCH_RUNS              timed runs per case in (a)      (default 25)
#   BENCH_INCREMENTAL_RUNS  timed runs per case in (c)      (default 50)
#   BENCH_SEED              seed of the generated logs      (default 1)
#   BENCH_NO_HYPERFINE=1    time with a plain shell loop even if hyperfine
#                           is installed
#   BENCH_NO_TIME_V=1       measure peak memory with bench/peak_rss.cc even
#                           if /usr/bin/time -v works
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build-bench"
RUNS="${BENCH_RUNS:-25}"
INC_RUNS="${BENCH_INCREMENTAL_RUNS:-50}"
SEED="${BENCH_SEED:-1}"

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
cmake --build "$BUILD" --target talvor_generate_log talvor_peak_rss >/dev/null
if ! cmake --build "$BUILD" --target talvor >"$BUILD/talvor-build.log" 2>&1; then
  tail -n 30 "$BUILD/talvor-build.log" >&2
  die "the talvor program does not build (log: $BUILD/talvor-build.log)"
fi

GEN="$BUILD/bench/talvor_generate_log"
PEAK="$BUILD/bench/talvor_peak_rss"
TALVOR="$BUILD/src/app/talvor"
if [[ ! -x "$TALVOR" ]]; then
  TALVOR="$(find "$BUILD" -type f -name talvor -perm -u+x | head -n 1)"
  [[ -n "$TALVOR" ]] || die "built talvor binary not found under $BUILD"
fi

USE_HYPERFINE=0
if [[ "${BENCH_NO_HYPERFINE:-0}" != 1 ]] && command -v hyperfine >/dev/null 2>&1; then
  USE_HYPERFINE=1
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
cleanup() { rm -rf -- "$WORK"; }
trap cleanup EXIT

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

# Every keyword of the classification and of the call timing.
cat >"$WORK/keywords.txt" <<'EOF'
(GR)
Color
(NG)
(7E
Non
B&W
(New)
(300)
(1200)
(2400)
(9600)
(Local)
Door Opened
From Offline
Message Left
Viewed Bulletin
Using a Compressed
Event #
Download:
Aborted
Upload:
Errors
Dropped Carrier
Idle Time Up
Logged Off
Kilobyte Ratio
Preparing Offline Reading
Packet Success
Time Expired
User List
Joined Conference
Refused to Register
Dropped
Event Time
Forced
Idle
EOF
KEYWORD_COUNT=$(wc -l <"$WORK/keywords.txt")

# A reset script empties a case directory down to TALVOR.CFG and CALLER.LOG
# and then copies in the saved state, if any.
write_reset() {
  local script="$1" dir="$2" snapshot="${3:-}"
  {
    printf 'set -e\ncd %q\n' "$dir"
    printf 'find . -mindepth 1 -maxdepth 1 ! -name TALVOR.CFG ! -name CALLER.LOG -exec rm -rf {} +\n'
    if [[ -n "$snapshot" ]]; then
      printf 'for f in %q/*; do if [ -e "$f" ]; then cp -p -- "$f" .; fi; done\n' \
        "$snapshot"
    fi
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
# time_cases CSV RUNS PREPARE_SCRIPT OUTFILE  NAME1 CMD1 [NAME2 CMD2 ...]
# Runs from the current directory; writes "name,min_ms,median_ms" lines.
time_cases() {
  local csv="$1" runs="$2" prepare="$3" outfile="$4"
  shift 4
  : >"$csv"
  if ((USE_HYPERFINE)); then
    local args=(-N -i --runs "$runs" --warmup 2 --output "$outfile"
                --prepare "bash $(printf '%q' "$prepare")"
                --export-csv "$csv.hf")
    while (($#)); do
      args+=(-n "$1" "$2")
      shift 2
    done
    hyperfine "${args[@]}" >&2
    # command,mean,stddev,median,user,system,min,max (seconds)
    awk -F, 'NR > 1 { printf "%s,%.3f,%.3f\n", $1, $7 * 1000, $4 * 1000 }' \
      "$csv.hf" >"$csv"
  else
    while (($#)); do
      local name="$1" cmd="$2" i t0 t1
      shift 2
      : >"$csv.times"
      bash "$prepare"
      $cmd >"$outfile" 2>&1 || true   # one warm-up run
      for ((i = 0; i < runs; i++)); do
        bash "$prepare"
        t0=$(date +%s%N)
        $cmd >"$outfile" 2>&1 || true
        t1=$(date +%s%N)
        echo $(((t1 - t0) / 1000)) >>"$csv.times"
      done
      sort -n "$csv.times" | awk -v name="$name" '
        { t[NR] = $1 }
        END {
          med = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
          printf "%s,%.3f,%.3f\n", name, t[1] / 1000, med / 1000
        }' >>"$csv"
      say "$name: $(tail -n 1 "$csv" | awk -F, '{ printf "min %s ms, median %s ms", $2, $3 }')"
    done
  fi
}

field() { awk -F, -v n="$1" -v c="$2" '$1 == n { print $c }' "$3"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
verdict() {
  awk -v r="$1" -v t="$2" 'BEGIN {
    if (r == "n/a") print "n/a"; else if (r + 0 <= t + 0) print "ok"; else print "OVER" }'
}

# --------------------------------------------------------------------------
# (a) first scan vs grep
# --------------------------------------------------------------------------
say "(a) first scan of $FULL records, talvor vs grep -F -c ($RUNS runs each)"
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

(
  cd "$A"
  time_cases "$WORK/a.csv" "$RUNS" "$WORK/reset_a.sh" "$WORK/a.out" \
    "talvor" "$TALVOR TALVOR.CFG" \
    "grep" "grep -F -c -f $WORK/keywords.txt $A/CALLER.LOG"
)
grep_count=$(grep -F -c -f "$WORK/keywords.txt" "$A/CALLER.LOG" || true)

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
say "(c) incremental run over $NEW new records, 20-record vs $FULL-record log ($INC_RUNS runs each)"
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

for name in small large; do
  (
    cd "$WORK/c_$name"
    time_cases "$WORK/c_$name.csv" "$INC_RUNS" "$WORK/reset_c_$name.sh" \
      "$WORK/c.out" "incremental-$name" "$TALVOR TALVOR.CFG"
  )
done

# --------------------------------------------------------------------------
# Summary
# --------------------------------------------------------------------------
t_min=$(field talvor 2 "$WORK/a.csv");  t_med=$(field talvor 3 "$WORK/a.csv")
g_min=$(field grep 2 "$WORK/a.csv");    g_med=$(field grep 3 "$WORK/a.csv")
s_min=$(field incremental-small 2 "$WORK/c_small.csv")
s_med=$(field incremental-small 3 "$WORK/c_small.csv")
l_min=$(field incremental-large 2 "$WORK/c_large.csv")
l_med=$(field incremental-large 3 "$WORK/c_large.csv")

a_ratio_med=$(ratio "$t_med" "$g_med"); a_ratio_min=$(ratio "$t_min" "$g_min")
b_ratio=$(ratio "$rss_large" "$rss_small")
c_ratio_med=$(ratio "$l_med" "$s_med"); c_ratio_min=$(ratio "$l_min" "$s_min")

timer="hyperfine $(hyperfine --version 2>/dev/null | awk '{ print $2 }')"
((USE_HYPERFINE)) || timer="shell loop (date +%s%N)"

echo
echo "TALVOR benchmarks  ($(date '+%Y-%m-%d %H:%M'), seed $SEED, timer: $timer)"
echo "binary: $TALVOR"
echo
printf '%-46s %12s %12s\n' "case" "min" "median"
printf '%-46s %12s %12s\n' "----" "---" "------"
printf '%-46s %9s ms %9s ms\n' "(a) talvor, first scan, $FULL records" "$t_min" "$t_med"
printf '%-46s %9s ms %9s ms\n' "(a) grep -F -c, $KEYWORD_COUNT keywords, same log" "$g_min" "$g_med"
printf '%-46s %12s %12s   target <= 2.0: %s\n' "    ratio talvor / grep" \
  "$a_ratio_min" "$a_ratio_med" "$(verdict "$a_ratio_med" 2.0)"
printf '%-46s %9s kB\n' "(b) peak RSS, 10 records" "$rss_small"
printf '%-46s %9s kB\n' "(b) peak RSS, $FULL records" "$rss_large"
printf '%-46s %12s\n' "    ratio $FULL / 10" "$b_ratio"
printf '%-46s %9s ms %9s ms\n' "(c) incremental, 20 records (10 new)" "$s_min" "$s_med"
printf '%-46s %9s ms %9s ms\n' "(c) incremental, $FULL records ($NEW new)" "$l_min" "$l_med"
printf '%-46s %12s %12s   target <= 1.1: %s\n' "    ratio large / small" \
  "$c_ratio_min" "$c_ratio_med" "$(verdict "$c_ratio_med" 1.1)"
echo
echo "checks:"
echo "  (a) checked talvor run: $a_check"
echo "      state file written: $a_state; grep matching records: $grep_count of $FULL"
echo "  (b) measured with $rss_tool, highest of 3 runs each"
echo "  (c) state after the first run: $c_state"
echo "      daily report, small case: $c_check_small"
echo "      daily report, large case: $c_check_large"
if [[ "$c_state" != yes ]]; then
  echo "      (no TALVOR.DAT was written, so (c) timed full scans)"
fi
