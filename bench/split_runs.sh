#!/usr/bin/env bash
# How TALVOR's all-time figures depend on how the caller log is split into
# runs.
#
#   bash bench/split_runs.sh [--lines K] [TALVOR [GENERATOR]]
#
# Writes a synthetic caller log of 6,000 records (seed 1) and analyses it five
# times, each time in a fresh directory of its own holding the example
# configuration (examples/talvor.cfg). The log's board takes one call at a
# time; with --lines K (or SPLIT_LINES=K) it has K lines whose calls overlap
# (talvor_generate_log --lines K). The cases:
#   - all in one run;
#   - in runs of 50 records, of 5 records and of 1 record;
#   - in one run per quarter hour of log time: a new run starts wherever the
#     HH:MM in columns 1-5 of a record falls into another quarter hour than
#     that of the record before it.
# Before each run, that run's records are appended to CALLER.LOG, as the host
# would write them, and then `talvor talvor.cfg` runs with its output to
# /dev/null under faketime at 2026-12-22 12:00:00, so that every run falls on
# the same day. Every run must exit 0; the first one that does not stops the
# script, which then keeps its directory for a closer look.
#
# After the last run of each case it prints a Markdown table of what the
# all-time report (ALLTIME.TXT) says: callers, minutes online, the average
# and the longest call; per case, whether the 28 all-time counters of
# TALVOR.DAT (its lines 2 to 29) are those of the one-run case; and the
# callers' real figures, as the generator made the calls (each call from its
# log-on to its log-off, the average rounded down as the report does), next
# to what the one-run case's report says.
#
# The five cases run side by side; the one of 6,000 runs takes longest, a
# minute or so. On tmpfs (TMPDIR=/dev/shm) the syncs of each run cost
# nothing, which saves about a third of that.
#
# The programs, from the arguments or else from the environment:
#   TALVOR     SPLIT_TALVOR  the talvor program to measure
#                            (default build-bench/src/app/talvor)
#   GENERATOR  SPLIT_GEN     the log generator
#                            (default build-bench/bench/talvor_generate_log)
# bash bench/run_benchmarks.sh builds both defaults. faketime must be
# installed. The work directory is made under TMPDIR (default /tmp).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CONFIG="$ROOT/examples/talvor.cfg"

RECORDS=6000
SEED=1
RECORD_LENGTH=79
FAKE_DATE='2026-12-22 12:00:00'
REPORT_DATE='12-22-2026'   # FAKE_DATE as the reports write it

export LC_ALL=C

say() { printf '==> %s\n' "$*" >&2; }
die() { printf 'split_runs.sh: %s\n' "$*" >&2; exit 1; }

LINES="${SPLIT_LINES:-}"
if [[ "${1:-}" == --lines ]]; then
  (($# >= 2)) || die "--lines needs a number of lines"
  LINES="$2"
  shift 2
fi
(($# <= 2)) || die "usage: bash bench/split_runs.sh [--lines K] [TALVOR [GENERATOR]]"
[[ -z "$LINES" || "$LINES" =~ ^[1-9][0-9]?$ ]] || die "--lines takes 1 to 99, not $LINES"

# The absolute path of a program, as every case runs in a directory of its
# own.
program_path() {
  local what="$1" path="$2"
  [[ -f "$path" && -x "$path" ]] ||
    die "$what is not an executable: $path (bash bench/run_benchmarks.sh builds it in build-bench/)"
  printf '%s/%s\n' "$(cd "$(dirname "$path")" && pwd)" "$(basename "$path")"
}
TALVOR="$(program_path "the talvor program" \
  "${1:-${SPLIT_TALVOR:-$ROOT/build-bench/src/app/talvor}}")"
GEN="$(program_path "the log generator" \
  "${2:-${SPLIT_GEN:-$ROOT/build-bench/bench/talvor_generate_log}}")"
command -v faketime >/dev/null 2>&1 || die "faketime is not installed"
[[ -f "$CONFIG" ]] || die "missing $CONFIG"

# --------------------------------------------------------------------------
# Workspace
# --------------------------------------------------------------------------
WORK="$(mktemp -d "${TMPDIR:-/tmp}/talvor-split.XXXXXX")"
KEEP_WORK=0
PIDS=()
cleanup() {
  if ((KEEP_WORK)); then
    say "the work directory is kept: $WORK"
  else
    rm -rf -- "$WORK"
  fi
}
trap cleanup EXIT
# The cases run in the background, where a Ctrl-C does not reach them.
stop() {
  trap - INT TERM
  if ((${#PIDS[@]})); then
    kill -- "${PIDS[@]}" 2>/dev/null || true
    wait || true
  fi
  exit 130
}
trap stop INT TERM

START=$SECONDS
LOG="$WORK/caller.log"
FIGURES="$WORK/figures"
generator_args=(--records "$RECORDS" --seed "$SEED" --figures "$FIGURES")
BOARD="one call at a time"
if [[ -n "$LINES" ]]; then
  generator_args+=(--lines "$LINES")
  BOARD="$LINES lines whose calls overlap"
fi
say "generating $RECORDS records (seed $SEED, $BOARD)"
"$GEN" "${generator_args[@]}" "$LOG"
[[ $(stat -c %s "$LOG") -eq $((RECORDS * RECORD_LENGTH)) ]] ||
  die "the generated log is not $RECORDS records of $RECORD_LENGTH bytes"

# --------------------------------------------------------------------------
# The cases: each is a file of run sizes, one a line
# --------------------------------------------------------------------------
# runs_of N: runs of N records each (the last one shorter if need be).
runs_of() {
  awk -v total="$RECORDS" -v n="$1" \
    'BEGIN { for (left = total; left > 0; left -= n) print (left < n ? left : n) }'
}
# One run per quarter hour of log time. Every record ends in CR LF, so each
# line of the log is one record.
runs_by_quarter_hour() {
  awk '{
    if (substr($0, 1, 5) !~ /^[0-2][0-9]:[0-5][0-9]$/) {
      printf "record %d has no HH:MM time\n", NR > "/dev/stderr"; exit 1
    }
    q = substr($0, 1, 2) * 4 + int(substr($0, 4, 2) / 15)
    if (NR > 1 && q != last) { print n; n = 0 }
    n++
    last = q
  } END { if (n) print n }' "$LOG"
}

CASES=(one 50 5 1 quarter)
# LABEL: the case in the first column of the tables; TITLE: in messages.
declare -A LABEL TITLE
for name in "${CASES[@]}"; do
  mkdir "$WORK/$name"
  sizes="$WORK/$name/sizes"
  case "$name" in
    one)
      runs_of "$RECORDS" >"$sizes"
      LABEL[$name]="$RECORDS (all in one run)"
      TITLE[$name]="all in one run" ;;
    quarter)
      runs_by_quarter_hour >"$sizes"
      LABEL[$name]="$(awk -v r="$RECORDS" \
        'END { printf "one quarter hour (%.1f on average)", r / NR }' "$sizes")"
      TITLE[$name]="one run per quarter hour" ;;
    *)
      runs_of "$name" >"$sizes"
      LABEL[$name]="$name"
      TITLE[$name]="$name records per run"
      ((name > 1)) || TITLE[$name]="$name record per run" ;;
  esac
  total=$(awk '{ s += $1 } END { print s + 0 }' "$sizes")
  ((total == RECORDS)) || die "the runs of ${TITLE[$name]} hold $total records, not $RECORDS"
done

# --------------------------------------------------------------------------
# Running a case
# --------------------------------------------------------------------------
# run_case NAME: runs the case in $WORK/NAME/board and leaves in $WORK/NAME
# the file "result" (runs, callers, minutes online, average call, longest
# call) and the file "counters" (lines 2 to 29 of TALVOR.DAT, trimmed).
run_case() {
  local name="$1" dir="$WORK/$1" board="$WORK/$1/board"
  local started=$SECONDS n bytes chunk runs=0 seen=0 rc text
  local callers minutes average longest
  mkdir "$board"
  cp -- "$CONFIG" "$board/talvor.cfg"
  : >"$board/CALLER.LOG"
  cd "$board"
  exec 3<"$LOG"
  while read -r n; do
    bytes=$((n * RECORD_LENGTH))
    IFS= read -r -N "$bytes" chunk <&3 || true
    ((${#chunk} == bytes)) ||
      die "${TITLE[$name]}: could not read records $((seen + 1))-$((seen + n)) of the log"
    printf '%s' "$chunk" >>CALLER.LOG
    runs=$((runs + 1))
    rc=0
    faketime "$FAKE_DATE" "$TALVOR" talvor.cfg </dev/null >/dev/null 2>&1 || rc=$?
    if ((rc != 0)); then
      die "${TITLE[$name]}: run $runs (records $((seen + 1))-$((seen + n))) exited with status $rc;" \
        "to see its message: cd $board && faketime '$FAKE_DATE' $TALVOR talvor.cfg"
    fi
    seen=$((seen + n))
  done <"$dir/sizes"
  exec 3<&-

  cmp -s CALLER.LOG "$LOG" ||
    die "${TITLE[$name]}: CALLER.LOG is not the generated log after the last run"
  [[ -f ALLTIME.TXT ]] || die "${TITLE[$name]}: no ALLTIME.TXT after the last run"
  [[ -f TALVOR.DAT ]] || die "${TITLE[$name]}: no TALVOR.DAT after the last run"

  # The report as one line, so that a sentence reads the same wherever the
  # report breaks its lines.
  text="$(tr '\r\n' '  ' <ALLTIME.TXT | tr -s ' ')"
  [[ "$text" == *"Through: $REPORT_DATE"* ]] ||
    die "${TITLE[$name]}: ALLTIME.TXT is not dated $REPORT_DATE (did faketime take effect?)"
  read -r callers minutes < <(sed -E -n \
    's/.*There have been (-?[0-9]+) callers for a total of (-?[0-9]+) minutes spent online\..*/\1 \2/p' \
    <<<"$text") || true
  average="$(sed -E -n 's/.*The average call was (-?[0-9]+) minutes\..*/\1/p' <<<"$text")"
  longest="$(sed -E -n 's/.*The longest call was (-?[0-9]+) minutes\..*/\1/p' <<<"$text")"
  [[ -n "${callers:-}" && -n "${minutes:-}" && -n "$average" && -n "$longest" ]] ||
    die "${TITLE[$name]}: ALLTIME.TXT lacks the callers, minutes, average or longest call"
  printf '%s %s %s %s %s\n' "$runs" "$callers" "$minutes" "$average" "$longest" >"$dir/result"

  sed -n '2,29p' TALVOR.DAT | tr -d '\r' | sed 's/^ *//; s/ *$//' >"$dir/counters"
  [[ $(grep -c -E '^-?[0-9]+$' "$dir/counters") -eq 28 ]] ||
    die "${TITLE[$name]}: lines 2 to 29 of TALVOR.DAT are not 28 counters"

  say "${TITLE[$name]}: $runs runs in $((SECONDS - started)) s"
}

say "running the ${#CASES[@]} cases side by side with $TALVOR"
for name in "${CASES[@]}"; do
  run_case "$name" &
  PIDS+=($!)
done
failed=0
for pid in "${PIDS[@]}"; do
  wait "$pid" || failed=$((failed + 1))
done
PIDS=()
if ((failed)); then
  KEEP_WORK=1
  die "$failed of the ${#CASES[@]} cases failed"
fi

# --------------------------------------------------------------------------
# Tables
# --------------------------------------------------------------------------
echo
echo "TALVOR and the split of the log into runs ($RECORDS records, seed $SEED, $BOARD, date $FAKE_DATE)"
echo "binary: $TALVOR"
echo
echo "| records per run | runs | callers | minutes online | average call | longest |"
echo "|---|---:|---:|---:|---:|---:|"
for name in "${CASES[@]}"; do
  read -r runs callers minutes average longest <"$WORK/$name/result"
  echo "| ${LABEL[$name]} | $runs | $callers | $minutes | $average | $longest |"
done
echo
echo "| records per run | all-time counters (TALVOR.DAT lines 2-29) against one run |"
echo "|---|---|"
for name in "${CASES[@]}"; do
  differing=$(paste -d ' ' "$WORK/one/counters" "$WORK/$name/counters" |
                awk '$1 != $2 { n++ } END { print n + 0 }')
  verdict="same"
  ((differing == 0)) || verdict="differs ($differing of 28)"
  echo "| ${LABEL[$name]} | $verdict |"
done
echo
read -r real_calls real_minutes real_longest <"$FIGURES"
real_average=$(awk -v m="$real_minutes" -v c="$real_calls" \
  'BEGIN { d = c > 0 ? c : 1; a = m / d; r = int(a); if (r > a) r--; print r }')
read -r _ callers minutes average longest <"$WORK/one/result"
echo "| figure ($BOARD) | the callers' real time | TALVOR |"
echo "|---|---:|---:|"
echo "| calls | $real_calls | $callers |"
echo "| minutes online | $real_minutes | $minutes |"
echo "| average call | $real_average | $average |"
echo "| longest call | $real_longest | $longest |"
echo
echo "took $((SECONDS - START)) s"
