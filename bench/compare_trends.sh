#!/usr/bin/env bash
# Whether two builds of talvor-trends write the same outputs, byte for byte,
# on the same boards.
#
#   bash bench/compare_trends.sh OLD_TRENDS NEW_TRENDS TALVOR GENERATOR
#
# TALVOR makes the boards that runs leave, GENERATOR (talvor_generate_history)
# those of long histories; both programs then read the very same boards:
#   year, decade      a generated history of 1 and of 10 years (seed 1)
#   sparse            a generated year of 3 runs a day (seed 7)
#   example           examples/trends.sh's board: the example log a third at
#                     a time on 2026-12-19, 12-20 and 12-22
#   lantern           the end-to-end fixtures, day1.log on 2026-12-21 and
#                     day1_more.log added on 12-22
#   *-no-history      the same board without its TALVOR.HST
#   *-damaged         a line of its history that is no line: lantern's second
#                     (as tests/trends/trends_on_a_board.sh damages it),
#                     year's 1000th cut in half
#   example-cut-short a line cut short after the history's last
#   example-put-back  the state of 12-20 put back: the history goes on past
#                     the state's day
#   lantern-other     the history of another board (refused)
#   lantern-no-state  no TALVOR.DAT (refused)
#   lantern-name-*    the board's name of code page 437 bytes and characters
#                     the outputs escape, of 81 bytes, and of 82 (refused)
# On each, each program writes all eight outputs (--days --months --hours
# --totals --html --prometheus --csv --json), each to its own file, once
# without and once with --cp437, in two time zones; the files, standard
# output, standard error and the exit status must be the same. Prints a line
# per board and fails at the first difference, keeping the work directory.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
(($# == 4)) || {
  echo "usage: bash bench/compare_trends.sh OLD_TRENDS NEW_TRENDS TALVOR GENERATOR" >&2
  exit 2
}
OLD="$(realpath "$1")"
NEW="$(realpath "$2")"
TALVOR="$(realpath "$3")"
GEN="$(realpath "$4")"
for program in "$OLD" "$NEW" "$TALVOR" "$GEN"; do
  [[ -x "$program" ]] || { echo "compare_trends.sh: not a program: $program" >&2; exit 2; }
done
command -v faketime >/dev/null || { echo "compare_trends.sh: faketime is needed" >&2; exit 2; }

export LC_ALL=C
WORK="$(mktemp -d)"
kept=0
trap '((kept)) || rm -rf "$WORK"' EXIT
BOARDS="$WORK/boards"
mkdir "$BOARDS"

OUTPUTS=(days months hours totals html prometheus csv json)

# talvor_on BOARD DATE [CONFIG]: one run of talvor on the board.
talvor_on() {
  (cd "$1" && faketime "$2" "$TALVOR" ${3:-} >/dev/null)
}

make_boards() {
  "$GEN" --years 1 --seed 1 "$BOARDS/year" >/dev/null
  "$GEN" --years 10 --seed 1 "$BOARDS/decade" >/dev/null
  "$GEN" --years 1 --runs-per-day 3 --seed 7 "$BOARDS/sparse" >/dev/null

  local board="$BOARDS/example" record=79
  mkdir "$board"
  cp "$ROOT/examples/talvor.cfg" "$board/TALVOR.CFG"
  for day in 2026-12-19:140 2026-12-20:280 2026-12-22:425; do
    head -c $((${day#*:} * record)) "$ROOT/examples/CALLER.LOG" >"$board/CALLER.LOG"
    talvor_on "$board" "${day%:*} 23:50:00"
    [[ "${day%:*}" == 2026-12-20 ]] && cp "$board/TALVOR.DAT" "$WORK/state-12-20"
  done

  board="$BOARDS/lantern"
  mkdir "$board"
  printf '%s\r\n' "The Lantern Room" sysop caller.log alltime.txt today.txt \
    yesterday.txt dropped.txt >"$board/TALVOR.CFG"
  cp "$ROOT/tests/e2e/expected/day1.log" "$board/CALLER.LOG"
  talvor_on "$board" '2026-12-21 12:00:00'
  cat "$ROOT/tests/e2e/expected/day1_more.log" >>"$board/CALLER.LOG"
  talvor_on "$board" '2026-12-22 12:00:00'

  for name in lantern year decade; do
    cp -r "$BOARDS/$name" "$BOARDS/$name-no-history"
    rm "$BOARDS/$name-no-history/TALVOR.HST"
  done

  cp -r "$BOARDS/lantern" "$BOARDS/lantern-damaged"
  local history="$BOARDS/lantern/TALVOR.HST"
  { head -n 1 "$history"; printf 'not json\r\n'; tail -n +2 "$history"; } \
    >"$BOARDS/lantern-damaged/TALVOR.HST"

  cp -r "$BOARDS/year" "$BOARDS/year-damaged"
  history="$BOARDS/year/TALVOR.HST"
  local line
  line="$(sed -n 1000p "$history")"
  { head -n 999 "$history"; printf '%s\r\n' "${line:0:$((${#line} / 2))}";
    tail -n +1001 "$history"; } >"$BOARDS/year-damaged/TALVOR.HST"

  cp -r "$BOARDS/example" "$BOARDS/example-cut-short"
  history="$BOARDS/example/TALVOR.HST"
  { cat "$history"; tail -n 1 "$history" | head -c 100; } \
    >"$BOARDS/example-cut-short/TALVOR.HST"

  cp -r "$BOARDS/example" "$BOARDS/example-put-back"
  cp "$WORK/state-12-20" "$BOARDS/example-put-back/TALVOR.DAT"

  board="$BOARDS/lantern-other"
  mkdir "$board"
  cp "$BOARDS/lantern/TALVOR.CFG" "$BOARDS/lantern/CALLER.LOG" "$board/"
  talvor_on "$board" '2026-12-21 12:00:00'
  cp "$BOARDS/lantern/TALVOR.HST" "$board/TALVOR.HST"

  cp -r "$BOARDS/lantern" "$BOARDS/lantern-no-state"
  rm "$BOARDS/lantern-no-state/TALVOR.DAT"

  # Names that the outputs escape, convert or cut.
  local name
  for name in 'pc:Caf\x82 <B&B> "Lantern" \xB0\xDB & \x03' \
      "long81:$(printf 'N%.0s' {1..80})!" "long82:$(printf 'N%.0s' {1..81})!"; do
    cp -r "$BOARDS/lantern" "$BOARDS/lantern-name-${name%%:*}"
    { printf "${name#*:}"'\r\n'; tail -n +2 "$BOARDS/lantern/TALVOR.CFG"; } \
      >"$BOARDS/lantern-name-${name%%:*}/TALVOR.CFG"
  done
}

# outputs_of PROGRAM BOARD DIR [--cp437]: the eight outputs into DIR, with
# the run's standard output, standard error and status beside them.
outputs_of() {
  local program=$1 board=$2 dir=$3 status=0
  shift 3
  mkdir -p "$dir"
  local arguments=()
  for output in "${OUTPUTS[@]}"; do arguments+=("--$output" "$dir/$output"); done
  "$program" -C "$board" "$@" "${arguments[@]}" >"$dir/stdout" 2>"$dir/stderr" ||
    status=$?
  echo "$status" >"$dir/status"
}

make_boards
# The boards as they were, to check that neither program changes them.
(cd "$BOARDS" && find . -type f -exec sha256sum {} + | sort) >"$WORK/boards.sum"

compared=0
for board in $(cd "$BOARDS" && ls); do
  for zone in UTC0 'CET-1CEST,M3.5.0,M10.5.0/3'; do
    for style in ascii cp437; do
      flags=()
      [[ $style == cp437 ]] && flags=(--cp437)
      label="$board/${zone%%,*}/$style"
      TZ="$zone" outputs_of "$OLD" "$BOARDS/$board" "$WORK/old/$label" "${flags[@]}"
      TZ="$zone" outputs_of "$NEW" "$BOARDS/$board" "$WORK/new/$label" "${flags[@]}"
      if ! diff -r "$WORK/old/$label" "$WORK/new/$label" >/dev/null; then
        kept=1
        echo "DIFFERENT on $label (kept in $WORK):" >&2
        diff -r "$WORK/old/$label" "$WORK/new/$label" | head -20 >&2
        exit 1
      fi
      compared=$((compared + $(ls "$WORK/old/$label" | wc -l)))
    done
  done
  printf '%-20s same (status %s, %s bytes of outputs)\n' "$board" \
    "$(cat "$WORK/old/$board/UTC0/ascii/status")" \
    "$(cat "$WORK/old/$board"/*/*/* | wc -c)"
done
if ! cmp -s "$WORK/boards.sum" \
    <(cd "$BOARDS" && find . -type f -exec sha256sum {} + | sort); then
  kept=1
  echo "a board changed (kept in $WORK)" >&2
  exit 1
fi
echo "compare_trends.sh: $compared files the same, byte for byte"
