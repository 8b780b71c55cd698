# The board of the sweeps (bench/kill_sweep.sh, bench/error_sweep.sh), to be
# sourced after SWEEP (the script's name) is set: the program, the clock,
# the folder of the runs, the board and the snapshots of its files.
#
# The board: two runs on 2026-12-21 made TALVOR.DAT, the reports, a
# dropped-carrier list (then given an end mark 0x1A, as an editor leaves it)
# and a history of three lines. Six more records, two of them dropped
# carriers, follow in the caller log. A run on 2026-12-22 makes a
# change-of-day commit and a run commit that appends two lines to the list.

export LC_ALL=C

die() { printf '%s: %s\n' "$SWEEP" "$*" >&2; exit 2; }

for tool in strace faketime sha256sum; do
  command -v "$tool" >/dev/null || die "$tool is needed"
done

# Every run happens in BOARD, within a fresh WORK folder removed at the end,
# so that paths match from run to run.
WORK="$(mktemp -d "${TMPDIR:-/tmp}/talvor-${SWEEP%_sweep.sh}.XXXXXX")"
trap 'rm -rf -- "$WORK"' EXIT
BOARD="$WORK/board"

# sweep_program [TALVOR]: sets TALVOR to the program given, or to
# build/src/app/talvor, built there when missing.
sweep_program() {
  if (($# >= 1)); then
    TALVOR="$(realpath "$1")"
  else
    TALVOR="$ROOT/build/src/app/talvor"
    if [[ ! -x "$TALVOR" ]]; then
      echo "==> building $TALVOR" >&2
      cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
      cmake --build "$ROOT/build" --target talvor >/dev/null
    fi
  fi
  [[ -x "$TALVOR" ]] || die "not a program: $TALVOR"
}

BEFORE='2026-12-21 12:00:00'
DAY='2026-12-22 12:00:00'
# Under strace the clock library is given to the program alone, not to
# strace, so that strace is the shell's child and its status is the
# program's. It keeps its clock under /dev/shm by process id; a killed
# program leaves that behind, and it is removed (forget_clock PID).
PRELOAD="$(faketime "$DAY" printenv LD_PRELOAD)"
CLOCK=(-E "LD_PRELOAD=$PRELOAD" -E "FAKETIME=@$DAY")
forget_clock() {
  rm -f -- "/dev/shm/faketime_shm_$1" "/dev/shm/sem.faketime_sem_$1"
}

# clean_run: a run of the board on DAY, its output in $WORK/out.
clean_run() { (cd "$BOARD" && faketime "$DAY" "$TALVOR" TALVOR.CFG >"$WORK/out" 2>&1); }

record() { printf '%-77.77s\r\n' "$1"; }

# make_board DIR: the board as the run on 2026-12-22 finds it.
make_board() {
  local board="$1"
  mkdir "$board"
  printf 'Sweep Board\r\nSysop\r\nCALLER.LOG\r\nALLTIME.TXT\r\nTODAY.TXT\r\nYESTERDAY.TXT\r\nDROPPED.TXT\r\n' \
    >"$board/TALVOR.CFG"
  {
    record "08:00 01       ANN LEE (2400) (GR)"
    record "08:20 01       ANN LEE Logged Off"
    record "08:30 02       CY DAHL (9600) (NG)"
    record "08:41 02       CY DAHL Dropped Carrier"
  } >"$board/CALLER.LOG"
  (cd "$board" && faketime "$BEFORE" "$TALVOR" TALVOR.CFG >/dev/null)
  {
    record "09:00 03       EVA FINN (LUND, SE) (Local) (GR)"
    record "09:09 03       EVA FINN Time Expired"
  } >>"$board/CALLER.LOG"
  (cd "$board" && faketime "$BEFORE" "$TALVOR" TALVOR.CFG >/dev/null)
  printf '\x1a' >>"$board/DROPPED.TXT"
  {
    record "10:00 04       GUS HALE (1200) (GR)"
    record "10:05 04       GUS HALE Dropped Carrier"
    record "10:30 02       BO RAY (9600) (NG)"
    record "10:35 02       BO RAY Dropped Carrier"
    record "11:00 05       IDA JONS (2400) (GR)"
    record "11:20 05       IDA JONS Logged Off"
  } >>"$board/CALLER.LOG"
  [[ -s "$board/TALVOR.HST" && -s "$board/DROPPED.TXT" ]] ||
    die "the runs of $BEFORE made no history or no list"
}

# snapshot BOARD COPY: the board's files as they are, the history's times
# and the list's place on its disk (a copy of the board has other inodes)
# masked.
snapshot() {
  rm -rf -- "$2" && cp -a "$1" "$2"
  if [[ -f "$2/TALVOR.HST" ]]; then
    sed -E -i -e 's/"time":"[0-9]{2}:[0-9]{2}:[0-9]{2}"/"time":"--:--:--"/g' \
      -e 's/"at":[0-9]+/"at":0/g' \
      -e 's/"file":"[0-9]+:[0-9]+"/"file":"-"/g' "$2/TALVOR.HST"
  fi
}
