#!/usr/bin/env bash
# What a run does when the disk fails it at any system call, and what the
# next run makes of that.
#
#   bash bench/error_sweep.sh [TALVOR]
#
# TALVOR defaults to build/src/app/talvor (built there when missing). Needs
# strace (6.x) and faketime.
#
# Three boards, each run once under test on 2026-12-22:
#   day     the board of bench/sweep_board.sh: a change of day, then a run
#           that appends two lines to the dropped-carrier list
#   back    the same board after a run of that day was killed just before
#           its state's rename: the run under test takes that commit's
#           history line and list lines back, then counts
#   first   a first run: the configuration and the caller log alone
# A clean run of each board gives the unfailed result, and a traced clean
# run lists every system call from the banner on (the loader's and the
# preloaded clock library's own calls are left out). For each, the k-th
# call of its name S, a fresh copy of the board is run under
# `strace -e inject=S:error=E:when=k`, for E each of EIO and ENOSPC. The run
# must end with status 1 and a failure report, or with status 0 (a fault
# the run passes over, such as one in writing the screen); any other end
# (a crash, a hang) is a finding. After a report the program runs again,
# cleanly, on the same day, unless the run had counted (a report at
# 1F04:01F0, the sync after the commit's rename). Then TALVOR.DAT, the reports, the list and
# TALVOR.HST must be byte for byte those of the unfailed run (the history's
# clock times and the list's place on its disk masked), and no other file
# may be left.
#
# Prints a table per board and system call: the faults, those that ended
# with a report, those passed over, and those that left another result;
# then every call whose faults were passed over.
# Exits 1 on a finding.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SWEEP=error_sweep.sh
# shellcheck source=bench/sweep_board.sh
source "$ROOT/bench/sweep_board.sh"
sweep_program "$@"

# --------------------------------------------------------------------------
# The boards as the run under test finds them
# --------------------------------------------------------------------------
make_board "$WORK/day"
cp -a "$WORK/day" "$BOARD"
(cd "$BOARD" && strace -f -o /dev/null -e trace=rename \
   -e inject=rename:signal=SIGKILL:when=6 "${CLOCK[@]}" "$TALVOR" TALVOR.CFG \
   >/dev/null 2>&1) 2>/dev/null || true
for pid in $(ls /dev/shm 2>/dev/null | sed -n 's/^faketime_shm_//p'); do
  kill -0 "$pid" 2>/dev/null || forget_clock "$pid"
done
mv "$BOARD" "$WORK/back"
grep -q '"drops"' <(tail -n 1 "$WORK/back/TALVOR.HST") ||
  die "the killed run left no commit to take back"
mkdir "$WORK/first"
cp "$WORK/day/TALVOR.CFG" "$WORK/first/"
head -c $((79 * 10)) "$WORK/day/CALLER.LOG" >"$WORK/first/CALLER.LOG"

fresh() { rm -rf -- "$BOARD" && cp -a "$WORK/$1" "$BOARD"; }

# points BOARD: "NAME K" for each system call of a clean run of the board
# from its banner on, K counting every call of NAME (as strace counts for
# when=K); those of the clock library on its files under /dev/shm are left
# out.
points() {
  fresh "$1"
  (cd "$BOARD" && strace -f -o "$WORK/clean.trace" "${CLOCK[@]}" "$TALVOR" \
     TALVOR.CFG >/dev/null 2>&1) || die "the traced clean run of $1 failed"
  awk '
    /^[0-9]+ +[a-z0-9_]+\(/ {
      line = $0; sub(/^[0-9]+ +/, "", line)
      name = substr(line, 1, index(line, "(") - 1)
      k = ++seen[name]
      if (line ~ /^write\(1, "TALVOR v2.0/) started = 1
      if (!started || line ~ /\/dev\/shm\/|faketime/) next
      print name, k
    }' "$WORK/clean.trace"
}

declare -A reported passed differ total
passed_over=()
failures=0
for board in day back first; do
  fresh "$board"
  clean_run || die "the clean run of $board failed: $(cat "$WORK/out")"
  snapshot "$BOARD" "$WORK/unfailed"
  mapfile -t calls < <(points "$board")
  ((${#calls[@]} > 0)) || die "the clean trace of $board shows no call"
  for point in "${calls[@]}"; do
    read -r name k <<<"$point"
    for error in EIO ENOSPC; do
      key="$board $name"
      total[$key]=$((${total[$key]:-0} + 1))
      fresh "$board"
      status=0
      (cd "$BOARD" && timeout 60 strace -f -o /dev/null -e trace="$name" \
         -e inject="$name:error=$error:when=$k" "${CLOCK[@]}" "$TALVOR" TALVOR.CFG \
         >"$WORK/faulted" 2>&1) || status=$?
      finding=""
      if ((status == 1)) && grep -q ' in module TALVOR20 at address ' "$WORK/faulted"; then
        reported[$key]=$((${reported[$key]:-0} + 1))
      elif ((status == 0)); then
        passed[$key]=$((${passed[$key]:-0} + 1))
        passed_over+=("$board $name #$k $error")
      else
        finding="status $status"
      fi
      # A run that passed over its fault is done, as is one that failed
      # once its commit was in place (at the directory's sync after it,
      # 1F04:01F0); any other that failed is tried again.
      if ((status != 0)) && ! grep -q ' at address 1F04:01F0$' "$WORK/faulted"; then
        rerun=0
        clean_run || rerun=$?
        if ((rerun != 0)); then finding+=" next run status $rerun"; fi
      fi
      snapshot "$BOARD" "$WORK/after"
      if ! diff -rq "$WORK/unfailed" "$WORK/after" >"$WORK/diff"; then
        finding+=" another result"
        differ[$key]=$((${differ[$key]:-0} + 1))
      fi
      if [[ -n "$finding" ]]; then
        failures=$((failures + 1))
        echo "$board: $name #$k $error:$finding"
        sed 's/^/    faulted run: /' "$WORK/faulted" | head -n 8
        sed 's/^/    /' "$WORK/diff" | head -n 8
        diff -r "$WORK/unfailed" "$WORK/after" | sed 's/^/    /' | head -n 20 || true
      fi
    done
  done
done

# --------------------------------------------------------------------------
# Summary
# --------------------------------------------------------------------------
echo
printf '%-6s %-18s %7s %9s %12s %7s\n' board syscall faults reported "passed over" differ
sum=(0 0 0 0)
for key in $(printf '%s\n' "${!total[@]}" | sort | tr ' ' '|'); do
  key="${key//|/ }"
  row=("${total[$key]}" "${reported[$key]:-0}" "${passed[$key]:-0}" "${differ[$key]:-0}")
  printf '%-6s %-18s %7d %9d %12d %7d\n' ${key} "${row[@]}"
  for i in "${!row[@]}"; do sum[i]=$((sum[i] + row[i])); done
done
printf '%-25s %7d %9d %12d %7d\n' total "${sum[@]}"
echo
echo "Passed over (status 0), by board and call, with the calls' numbers:"
printf '%s\n' "${passed_over[@]}" |
  awk '{ key = $1 " " $2; if (!(key SUBSEP $3 in seen)) { seen[key SUBSEP $3]; list[key] = list[key] " " $3 } }
       END { for (key in list) print "  " key ":" list[key] }' | sort
echo
if ((failures)); then
  echo "$SWEEP: $failures of ${sum[0]} faults ended otherwise than with a report or a result the next run put right"
  exit 1
fi
echo "$SWEEP: all ${sum[0]} faults reported or passed over; the next run left the unfailed result each time"
