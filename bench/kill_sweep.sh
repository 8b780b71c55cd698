#!/usr/bin/env bash
# What a run killed at any file-changing system call leaves for the next run.
#
#   bash bench/kill_sweep.sh [TALVOR]
#
# TALVOR defaults to build/src/app/talvor (built there when missing). Needs
# strace (6.x) and faketime.
#
# The board is that of bench/sweep_board.sh: the run under test, on
# 2026-12-22, makes a change-of-day commit and a run commit that appends two
# lines to the list.
#
# A clean run of the board gives the unfailed result, and a traced clean run
# lists the calls that may change a file: writes (not to standard output or
# error), renames, unlinks, truncations, syncs, opens that may create or
# write, mode and owner changes, links and new directories. Calls the
# preloaded clock library makes on its own files under /dev/shm are left out.
# For each such call, the k-th call of its name S, a fresh copy of the board
# is run under `strace -e inject=S:signal=SIGKILL:when=k`, which kills the
# program as it enters that call; then the program runs again, cleanly, on
# the same day. TALVOR.DAT, the reports, the list and TALVOR.HST must then be
# byte for byte those of the unfailed run (the history's clock times masked),
# and no other file may be left.
#
# Prints one line per point and a table per system call: the points, the
# points where the run was killed at the intended call, where the list or the
# history repeats or loses a line, where anything else differs, and where
# the killed run left lines that the next run had to take back: list lines
# appended for a state not committed, or a history line whose commit did not
# take place. Exits 1 when a point differs or a run was not killed as meant,
# with a diff of each point that differs.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SWEEP=kill_sweep.sh
# shellcheck source=bench/sweep_board.sh
source "$ROOT/bench/sweep_board.sh"
sweep_program "$@"

PRISTINE="$WORK/pristine"

# --------------------------------------------------------------------------
# The board as the run under test finds it
# --------------------------------------------------------------------------
make_board "$BOARD"
mv "$BOARD" "$PRISTINE"

fresh() { rm -rf -- "$BOARD" && cp -a "$PRISTINE" "$BOARD"; }

# --------------------------------------------------------------------------
# The unfailed result and the calls of a clean run
# --------------------------------------------------------------------------
fresh
clean_run || die "the clean run failed: $(cat "$WORK/out")"
snapshot "$BOARD" "$WORK/unfailed"
if ! grep -q '"kind":"day"' <(tail -n 2 "$WORK/unfailed/TALVOR.HST") ||
   [[ "$(tail -n 1 "$WORK/unfailed/TALVOR.HST")" != *'"kind":"run"'*'"drops":'* ]]; then
  die "the run under test made no day commit and run commit with drops"
fi

fresh
(cd "$BOARD" && strace -f -y -o "$WORK/clean.trace" "${CLOCK[@]}" "$TALVOR" TALVOR.CFG \
   >/dev/null 2>&1) || die "the traced clean run failed"
snapshot "$BOARD" "$WORK/traced"
diff -r "$WORK/unfailed" "$WORK/traced" >/dev/null ||
  die "two clean runs leave different boards: $(diff -r "$WORK/unfailed" "$WORK/traced" | head -5)"

CHANGING='write pwrite64 writev pwritev pwritev2 rename renameat renameat2
  unlink unlinkat rmdir truncate ftruncate fallocate fsync fdatasync
  sync_file_range open openat openat2 creat fchmod fchmodat chmod fchown
  fchownat chown lchown link linkat symlink symlinkat mkdir mkdirat'

# signature: a call's name and the file it acts on, read from strace -y
# lines on standard input ("write(7</dir/TALVOR.HST>", "openat(AT_FDCWD,
# \"TALVOR.HST\"", "rename(\"a\", \"b\""), so that a killed run's call can be
# matched with the clean run's.
# shellcheck disable=SC2016
SIGNATURE_AWK='
  { sub(/^[0-9]+ +/, ""); call = $0
    open = index(call, "("); name = substr(call, 1, open - 1)
    args = substr(call, open + 1)
    if (match(args, /^[0-9]+<[^>]*>/)) sig = substr(args, 1, RLENGTH)
    else { n = split(args, part, ", "); sig = part[1]; if (n > 1) sig = sig ", " part[2] }
    sub(/\) *( = .*)?$/, "", sig)
    print name "(" sig }'

# points: "NAME K SIGNATURE" for each file-changing call of the clean run,
# K counting every call of NAME (as strace counts for when=K).
awk -v names="$CHANGING" '
  BEGIN { n = split(names, list, /[ \n]+/); for (i = 1; i <= n; i++) changing[list[i]] = 1 }
  /^[0-9]+ +[a-z0-9_]+\(/ {
    line = $0; sub(/^[0-9]+ +/, "", line)
    name = substr(line, 1, index(line, "(") - 1)
    if (!(name in changing)) next
    k = ++seen[name]
    if (line ~ /\/dev\/shm\//) next
    if (name ~ /^(p?write(v2?|64)?|writev|pwritev2?)$/ && line ~ /^[a-z0-9]+\([12]</) next
    if (name ~ /^(open|openat|openat2)$/ && line !~ /O_(CREAT|TRUNC|WRONLY|RDWR)/) next
    print name, k, $0
  }' "$WORK/clean.trace" >"$WORK/points.raw"
while read -r name k rest; do
  printf '%s %s %s\n' "$name" "$k" "$(printf '%s\n' "$rest" | awk "$SIGNATURE_AWK" || true)"
done <"$WORK/points.raw" >"$WORK/points"
[[ -s "$WORK/points" ]] || die "the clean trace shows no file-changing call"

# --------------------------------------------------------------------------
# The sweep
# --------------------------------------------------------------------------
# lines_differ FILE: how the list or history FILE after the next run differs
# from the unfailed one: "repeated" and/or "lost" when lines of the unfailed
# file occur more or fewer times, "other" when it differs in any other way.
lines_differ() {
  local want="$WORK/unfailed/$1" got="$WORK/after/$1" verdict=""
  [[ -f "$got" ]] || { echo lost; return; }
  cmp -s "$want" "$got" && return
  local extra missing
  extra="$(comm -13 <(sort "$want") <(sort "$got"))"
  missing="$(comm -23 <(sort "$want") <(sort "$got"))"
  if [[ -n "$extra" ]] && [[ -z "$(comm -13 <(sort -u "$want") <(sort -u <<<"$extra"))" ]]; then
    verdict+=" repeated"
  elif [[ -n "$extra" ]]; then
    verdict+=" other"
  fi
  [[ -n "$missing" ]] && verdict+=" lost"
  [[ -z "$verdict" ]] && verdict=" other"   # same lines, other order or bytes
  echo "${verdict# }"
}

declare -A points killed broken others list_back history_back
failures=0
printf '%-20s %-40s %s\n' "point" "call" "outcome"
while read -r name k signature; do
  points[$name]=$((${points[$name]:-0} + 1))
  fresh
  status=0
  # (The subshell's stderr is shut, or it would say "Killed".)
  (cd "$BOARD" && strace -f -y -o "$WORK/kill.trace" -e trace="$name" \
     -e inject="$name:signal=SIGKILL:when=$k" "${CLOCK[@]}" "$TALVOR" TALVOR.CFG \
     >/dev/null 2>&1) 2>/dev/null || status=$?
  pid="$(awk '/\+\+\+ killed by SIGKILL/ { print $1 }' "$WORK/kill.trace")"
  hit="$(grep -E "^[0-9]+ +$name\(" "$WORK/kill.trace" | sed -n "${k}p" | awk "$SIGNATURE_AWK" || true)"
  [[ -z "$pid" ]] || forget_clock "$pid"
  notes=()
  if ((status == 137)) && [[ -n "$pid" && "$hit" == "$signature" ]]; then
    killed[$name]=$((${killed[$name]:-0} + 1))
  else
    notes+=("NOT KILLED as meant (status $status, call ${hit:-none})")
  fi

  # What the killed run left that the next run must take back.
  state="$(sha256sum "$BOARD/TALVOR.DAT" | cut -d' ' -f1)"
  if ! cmp -s "$BOARD/DROPPED.TXT" "$PRISTINE/DROPPED.TXT" &&
     ! cmp -s "$BOARD/TALVOR.DAT" "$WORK/unfailed/TALVOR.DAT"; then
    list_back[$name]=$((${list_back[$name]:-0} + 1))
    notes+=("list lines taken back")
  fi
  if [[ "$(tail -n 1 "$BOARD/TALVOR.HST")" != *"\"state\":\"$state\""* ]]; then
    history_back[$name]=$((${history_back[$name]:-0} + 1))
    notes+=("history line taken out")
  fi

  rerun=0
  clean_run || rerun=$?
  snapshot "$BOARD" "$WORK/after"
  lines_bad=0 other_bad=0
  for file in DROPPED.TXT TALVOR.HST; do
    verdict="$(lines_differ "$file")"
    [[ -n "$verdict" ]] || continue
    notes+=("$file: $verdict")
    [[ "$verdict" == *repeated* || "$verdict" == *lost* ]] && lines_bad=1
    [[ "$verdict" == *other* ]] && other_bad=1
  done
  if ((rerun != 0)); then notes+=("next run status $rerun"); other_bad=1; fi
  while read -r line; do
    for file in DROPPED.TXT TALVOR.HST; do    # told of by lines_differ
      [[ "$line" == "Files $WORK/unfailed/$file and $WORK/after/$file differ" ||
         "$line" == "Only in $WORK/unfailed: $file" ]] && continue 2
    done
    notes+=("$line"); other_bad=1
  done < <(diff -rq "$WORK/unfailed" "$WORK/after" || true)
  ((lines_bad)) && broken[$name]=$((${broken[$name]:-0} + 1))
  ((other_bad)) && others[$name]=$((${others[$name]:-0} + 1))
  shown="${signature//AT_FDCWD<$BOARD>, /}"
  shown="${shown//<$BOARD>/<.>}"
  shown="${shown//$BOARD\//}"
  if ((${#notes[@]} == 0)); then outcome="same"; else outcome="$(IFS=';'; echo "${notes[*]}")"; fi
  outcome="${outcome//$WORK\//}"
  printf '%-20s %-40s %s\n' "$name #$k" "${shown:0:40}" "$outcome"
  if ((lines_bad || other_bad)) || [[ "$outcome" == *"NOT KILLED"* ]]; then
    failures=$((failures + 1))
    diff -r "$WORK/unfailed" "$WORK/after" | sed 's/^/    /' | head -n 40 || true
    [[ -s "$WORK/out" ]] && sed 's/^/    next run: /' "$WORK/out"
  fi
done <"$WORK/points"

# --------------------------------------------------------------------------
# Summary
# --------------------------------------------------------------------------
echo
printf '%-16s %7s %7s %14s %11s %11s %11s\n' syscall points killed "repeated/lost" "other diff" "list back" "hist back"
total=(0 0 0 0 0 0)
for name in $(printf '%s\n' "${!points[@]}" | sort); do
  row=("${points[$name]}" "${killed[$name]:-0}" "${broken[$name]:-0}" "${others[$name]:-0}" \
       "${list_back[$name]:-0}" "${history_back[$name]:-0}")
  printf '%-16s %7d %7d %14d %11d %11d %11d\n' "$name" "${row[@]}"
  for i in "${!row[@]}"; do total[i]=$((total[i] + row[i])); done
done
printf '%-16s %7d %7d %14d %11d %11d %11d\n' total "${total[@]}"
echo
if ((failures)); then
  echo "kill_sweep.sh: $failures of ${total[0]} points differ or were not killed as meant"
  exit 1
fi
echo "kill_sweep.sh: all ${total[0]} points killed; the next run left the unfailed result each time"
