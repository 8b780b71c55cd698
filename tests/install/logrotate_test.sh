#!/usr/bin/env bash
# Runs real logrotate with examples/talvor.logrotate, adapted to a test
# board: calls keep arriving in the caller log, runs of talvor and forced
# rotations alternate, with no run before a rotation, and in the end the
# all-time counters equal those of one run over all the records: each run
# reads on into the rotated copy. Then the same with the example's optional
# run before each rotation.
# Skipped (status 77) without logrotate, except in CI.
# Usage: logrotate_test.sh TALVOR SOURCE_DIR
set -euo pipefail
talvor=$1
source=$2

if ! command -v logrotate >/dev/null; then
  echo "no logrotate (Debian package logrotate)"
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
board="$work/board"
whole="$work/whole"
mkdir "$board" "$whole"
printf 'Board\r\nsysop\r\nCALLER.LOG\r\nALLTIME.TXT\r\nTODAY.TXT\r\nYESTERDAY.TXT\r\nDROPPED.TXT\r\n' |
  tee "$board/talvor.cfg" >"$whole/talvor.cfg"

# The example, for this board and this program, under the account that
# runs the test; with RUN_BEFORE=1 its prerotate script is in force.
user=$(id -un)
group=$(id -gn)
sed -e "s|/srv/board|$board|g" -e "s|/usr/bin/talvor|$talvor|" \
  -e "s|su bbs bbs|su $user $group|" -e "s|create 0644 bbs bbs|create 0644 $user $group|" \
  "$source/examples/talvor.logrotate" >"$work/talvor.logrotate"
if [ "${RUN_BEFORE:-0}" = 1 ]; then
  sed -i -e 's|^    # |    |' "$work/talvor.logrotate"
  grep -q "^        cd $board && $talvor talvor.cfg" "$work/talvor.logrotate"
fi
chmod 0644 "$work/talvor.logrotate"

# One call of three records; a serial makes every record's text its own.
record() { printf '%-77s\r\n' "$1"; }
call() {
  local n=$1
  local on=$(((n * 7) % 1440)) length=$((n % 37 + 1))
  local off=$(((on + length) % 1440))
  local node=$((n % 4 + 1))
  local causes=("Logged Off" "Dropped Carrier" "Time Expired" "Idle Time Up")
  record "$(printf '%02d:%02d %02d #%05d CALLER %d (2400) (GR)' $((on / 60)) $((on % 60)) "$node" "$n" "$n")"
  record "$(printf '%02d:%02d    #%05d Message Left by %d' $((on / 60)) $((on % 60)) "$n" "$n")"
  record "$(printf '%02d:%02d %02d #%05d CALLER %d %s' $((off / 60)) $((off % 60)) "$node" "$n" "$n" "${causes[n % 4]}")"
}

run() { (cd "$board" && "$talvor" talvor.cfg >>"$work/runs.out" 2>&1); }
rotate() { logrotate -f -s "$work/logrotate.state" "$work/talvor.logrotate"; }

n=0
rotations=0
for round in $(seq 1 40); do
  for _ in $(seq 1 $((round % 5 + 1))); do
    n=$((n + 1))
    call "$n" | tee -a "$whole/CALLER.LOG" >>"$board/CALLER.LOG"
  done
  if ((round % 3 == 0)); then
    rotate
    rotations=$((rotations + 1))
  elif ((round % 2 == 0)); then
    run
  fi
done
run
(cd "$whole" && "$talvor" talvor.cfg >/dev/null)

# The rotated logs are there, and the caller log was made anew.
[ "$(ls "$board"/CALLER.LOG.* | wc -l)" -eq 12 ] || {
  ls "$board" >&2
  echo "logrotate_test: expected 12 rotated logs" >&2
  exit 1
}
counters() { sed -n '2,29p' "$1/TALVOR.DAT"; }
if ! diff <(counters "$whole") <(counters "$board") >"$work/diff"; then
  cat "$work/diff" "$work/runs.out" >&2
  echo "logrotate_test: the all-time counters differ from one run's" >&2
  exit 1
fi
calls=$(sed -n '27p' "$board/TALVOR.DAT" | tr -d ' \r')
[ "$calls" -eq "$n" ] || {
  echo "logrotate_test: $calls calls counted, $n made" >&2
  exit 1
}
echo "logrotate_test: $n calls over $rotations rotations counted as in one run"
