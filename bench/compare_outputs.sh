#!/usr/bin/env bash
# Whether two builds of talvor leave the same files and print the same
# lines, byte for byte, on the same boards.
#
#   bash bench/compare_outputs.sh OLD_TALVOR NEW_TALVOR [GENERATOR]
#
# For each of 24 generated caller logs (seeds 1 to 8, each at 40, 3,000 and
# 32,767 records; GENERATOR defaults to build-bench/bench/talvor_generate_log)
# it runs the same day of a board with each program in a fresh directory:
# a first scan of the first half of the log, a run over the rest on the same
# day, a run with nothing new, and a run on the next day after ten more
# records. After every run it compares the exit status, standard output,
# standard error and every file of the board. It also runs both programs
# over the end-to-end fixtures (tests/e2e/expected/day1.log, then
# day1_more.log). Prints one line per board and fails at the first
# difference, keeping both directories for a look. The history's lines are
# compared without the clock times and moments ("at") and the list's place
# on the disk (its "file"), which are not the same for two boards. With
# OLDER_HISTORY=1 (OLD is a build whose history lines lack them) they are
# also compared without the fields added since: "at", "from", and the
# drop append's proof ("wrote", "marks", "every").
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
(($# >= 2)) || { echo "usage: bash bench/compare_outputs.sh OLD NEW [GENERATOR]" >&2; exit 2; }
OLD="$(realpath "$1")"
NEW="$(realpath "$2")"
GEN="$(realpath "${3:-$ROOT/build-bench/bench/talvor_generate_log}")"
for program in "$OLD" "$NEW" "$GEN"; do
  [[ -x "$program" ]] || { echo "compare_outputs.sh: not a program: $program" >&2; exit 2; }
done
command -v faketime >/dev/null || { echo "compare_outputs.sh: faketime is needed" >&2; exit 2; }

export LC_ALL=C
WORK="$(mktemp -d)"
kept=0
trap '((kept)) || rm -rf "$WORK"' EXIT

# run DIR PROGRAM DATE LABEL: one run, its status and output kept beside.
run() {
  local dir=$1 program=$2 date=$3 label=$4 status=0
  (cd "$dir" && faketime "$date 12:00:00" "$program" TALVOR.CFG \
     >"$dir.$label.out" 2>"$dir.$label.err") || status=$?
  echo "$status" >"$dir.$label.status"
}

# compare A B LABEL: the runs and the boards must be the same.
compare() {
  local a=$1 b=$2 label=$3
  for part in out err status; do
    if ! cmp -s "$a.$label.$part" "$b.$label.$part"; then
      kept=1
      echo "DIFFERENT $part after $label: $a vs $b" >&2
      exit 1
    fi
  done
  # The history names the list's file by its place on the disk, and the
  # clock's second of each run, which differ between the two boards.
  if ! diff -r -x TALVOR.HST "$a" "$b" >/dev/null ||
     ! cmp -s <(comparable_history "$a") <(comparable_history "$b"); then
    kept=1
    echo "DIFFERENT files after $label: $a vs $b" >&2
    diff -r "$a" "$b" | head -5 >&2
    exit 1
  fi
}

# comparable_history DIR: the board's history without the list's place and
# the clock times.
comparable_history() {
  [[ -e "$1/TALVOR.HST" ]] || return 0
  if [[ "${OLDER_HISTORY:-0}" == 1 ]]; then
    sed -E -e 's/"(time|file)":"[^"]*"/"\1":""/g' -e 's/,"at":[0-9]+//g' \
      -e 's/,"(from|wrote|marks)":"[^"]*"//g' -e 's/,"every":[0-9]+//g' \
      "$1/TALVOR.HST"
  else
    sed -E -e 's/"(time|file)":"[^"]*"/"\1":""/g' -e 's/"at":[0-9]+/"at":0/g' \
      "$1/TALVOR.HST"
  fi
}

# board NAME FIRST REST MORE: a day of a board with both programs.
board() {
  local name=$1 first=$2 rest=$3 more=$4
  for side in old new; do
    mkdir -p "$WORK/$name/$side"
    printf 'Bench Board\r\nSysop\r\nCALLER.LOG\r\nALLTIME.TXT\r\nTODAY.TXT\r\nYESTERDAY.TXT\r\nDROPPED.TXT\r\n' \
      >"$WORK/$name/$side/TALVOR.CFG"
    cp "$first" "$WORK/$name/$side/CALLER.LOG"
  done
  local step=0
  for date in 2026-12-22 2026-12-22 2026-12-22 2026-12-23; do
    step=$((step + 1))
    for side in old new; do
      local dir="$WORK/$name/$side"
      case $step in
        2) cat "$rest" >>"$dir/CALLER.LOG" ;;
        4) cat "$more" >>"$dir/CALLER.LOG" ;;
      esac
      if [[ $side == old ]]; then run "$dir" "$OLD" "$date" "$step"; else run "$dir" "$NEW" "$date" "$step"; fi
    done
    compare "$WORK/$name/old" "$WORK/$name/new" "$step"
  done
  echo "same: $name ($(wc -c <"$WORK/$name/new/CALLER.LOG") bytes of log, $(ls "$WORK/$name/new" | wc -l) files)"
}

logs=0
for seed in 1 2 3 4 5 6 7 8; do
  for records in 40 3000 32767; do
    log="$WORK/log-$seed-$records"
    "$GEN" --records "$records" --seed "$seed" "$log"
    half=$(((records / 2) * 79))
    head -c "$half" "$log" >"$log.first"
    tail -c +"$((half + 1))" "$log" | head -c "$(( (records - records / 2 - 10) * 79 ))" >"$log.rest"
    tail -c "$((10 * 79))" "$log" >"$log.more"
    board "seed$seed-$records" "$log.first" "$log.rest" "$log.more"
    logs=$((logs + 1))
  done
done
: >"$WORK/empty"
board fixtures "$ROOT/tests/e2e/expected/day1.log" \
  "$ROOT/tests/e2e/expected/day1_more.log" "$WORK/empty"
echo "compare_outputs.sh: $logs generated logs and the fixtures: the same"
