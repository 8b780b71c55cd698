#!/usr/bin/env bash
# A few days of the example board, and what talvor-trends makes of them.
# The example caller log reaches the board a third at a time: talvor runs
# on it on 2026-12-19, 12-20 and 12-22 (under faketime; 12-21 has no run),
# then talvor-trends writes every output into the board's directory, and
# the bulletins of the days and of the totals are shown.
#   bash examples/trends.sh [DIR]   (DIR: scratch/trends by default)
# TALVOR and TALVOR_TRENDS name the programs; by default those of build/
# (cmake --build build). Needs faketime.
set -euo pipefail
cd "$(dirname "$0")/.."

talvor=$(realpath "${TALVOR:-build/src/app/talvor}")
trends=$(realpath "${TALVOR_TRENDS:-build/src/trends/talvor-trends}")
for program in "$talvor" "$trends"; do
  [ -x "$program" ] || { echo "trends.sh: no $program: build first" >&2; exit 1; }
done
command -v faketime >/dev/null || {
  echo "trends.sh: no faketime (Debian package faketime)" >&2
  exit 1
}

board=${1:-scratch/trends}
rm -rf "$board"
mkdir -p "$board"
cp examples/talvor.cfg "$board/"
# The log's records are 79 bytes long, line end included.
record=79
for day in 2026-12-19:140 2026-12-20:280 2026-12-22:425; do
  head -c $((${day#*:} * record)) examples/CALLER.LOG >"$board/CALLER.LOG"
  (cd "$board" && faketime "${day%:*} 23:50:00" "$talvor" talvor.cfg >/dev/null)
done

"$trends" -C "$board" -c talvor.cfg --days DAYS.TXT --months MONTHS.TXT \
  --hours HOURS.TXT --totals TOTALS.TXT --html index.html \
  --prometheus talvor.prom --csv days.csv --json trends.json
for file in DAYS.TXT TOTALS.TXT; do
  printf '\n===== %s/%s =====\n' "$board" "$file"
  tr -d '\r' <"$board/$file"
done
printf '\nAll outputs are in %s: MONTHS.TXT HOURS.TXT index.html talvor.prom days.csv trends.json\n' "$board"
