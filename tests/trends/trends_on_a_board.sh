#!/usr/bin/env bash
# talvor-trends run as a board's operator runs it: from elsewhere with -C,
# changing nothing on the board but the outputs asked for, and saying in one
# line what is wrong when it cannot.
#   bash trends_on_a_board.sh TALVOR TALVOR_TRENDS
set -euo pipefail
talvor="$(realpath "$1")"
trends="$(realpath "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
expected="$here/../e2e/expected"
work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

board="$work/board"
mkdir "$board"
printf '%s\r\n' "The Lantern Room" sysop caller.log alltime.txt today.txt \
  yesterday.txt dropped.txt >"$board/TALVOR.CFG"
cp "$expected/day1.log" "$board/CALLER.LOG"
(cd "$board" && faketime '2026-12-21 12:00:00' "$talvor" >/dev/null)
cat "$expected/day1_more.log" >>"$board/CALLER.LOG"
(cd "$board" && faketime '2026-12-22 12:00:00' "$talvor" >/dev/null)

listing() { (cd "$board" && find . -type f -exec sha256sum {} + | sort); }
before="$(listing)"

# From another directory, to standard output and to a file on the board.
cd "$work"
"$trends" -C "$board" --totals - --csv trends.csv >totals.txt 2>errors.txt ||
  fail "talvor-trends failed: $(cat errors.txt)"
[[ ! -s errors.txt ]] || fail "unexpected messages: $(cat errors.txt)"
grep -q $'callers\r$\|callers' totals.txt || fail "no totals on standard output"
[[ "$(tr -d '\r' <totals.txt | wc -l)" -le 22 ]] || fail "totals longer than 22 lines"
# Relative paths are the board's.
[[ -f "$board/trends.csv" ]] || fail "the CSV is not in the board's directory"
rm "$board/trends.csv"
[[ "$(listing)" == "$before" ]] || fail "the board's files changed"
[[ -z "$(find "$board" -name '*.tmp')" ]] || fail "a temporary was left"

# One line on standard error naming the file and the condition; status 1.
expect_failure() {
  local message="$1"
  shift
  local status=0
  "$trends" "$@" >/dev/null 2>errors.txt || status=$?
  [[ $status -eq 1 ]] || fail "status $status for $*"
  [[ "$(cat errors.txt)" == "$message" ]] ||
    fail "for $*: got '$(cat errors.txt)', wanted '$message'"
}
expect_failure "talvor-trends: nowhere: No such file or directory" \
  -C nowhere --csv -
expect_failure "talvor-trends: other.cfg: No such file or directory" \
  -C "$board" -c other.cfg --csv -
expect_failure "talvor-trends: no output asked for (see --help)" -C "$board"
mkdir "$work/out-is-a-directory"
expect_failure \
  "talvor-trends: $work/out-is-a-directory: this is a directory, a pipe or a device where a file is needed, or it may not be written" \
  -C "$board" --csv "$work/out-is-a-directory"

# A damaged line is skipped with a warning that names it.
cp "$board/TALVOR.HST" "$work/history"
{ head -n 1 "$work/history"; printf 'not json\r\n'; tail -n +2 "$work/history"; } \
  >"$board/TALVOR.HST"
"$trends" -C "$board" --json - >/dev/null 2>errors.txt || fail "damaged line stops it"
[[ "$(cat errors.txt)" == "talvor-trends: TALVOR.HST line 2: not a line of the history, skipped" ]] ||
  fail "warning: $(cat errors.txt)"

# The history of another board is refused.
other="$work/other"
mkdir "$other"
cp "$board/TALVOR.CFG" "$board/CALLER.LOG" "$other/"
(cd "$other" && faketime '2026-12-21 12:00:00' "$talvor" >/dev/null)
cp "$work/history" "$other/TALVOR.HST"
expect_failure \
  "talvor-trends: TALVOR.HST: the history of another board: none of its lines names this board's TALVOR.DAT" \
  -C "$other" --csv -

# Without a history the figures come from TALVOR.DAT.
rm "$board/TALVOR.HST"
"$trends" -C "$board" --csv - >days.csv 2>errors.txt || fail "no history: $(cat errors.txt)"
[[ "$(wc -l <days.csv)" -eq 2 ]] || fail "no history: $(cat days.csv)"
echo "talvor-trends on a board: ok"
