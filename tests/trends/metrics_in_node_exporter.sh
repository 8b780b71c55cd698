#!/usr/bin/env bash
# The metrics of talvor-trends as a metrics system collects them: two boards
# of one name (the example configuration gives every new board the same
# one), each counted by talvor, their textfiles in one folder of a real
# node_exporter on the loopback, written by one talvor-trends per board and
# by one for both boards. Every board's samples must be served, with no
# error of the textfile collector and no sample "collected before".
#   bash metrics_in_node_exporter.sh TALVOR TALVOR_TRENDS
# Needs faketime and node_exporter (Debian package prometheus-node-exporter).
set -euo pipefail
talvor="$(realpath "$1")"
trends="$(realpath "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
expected="$here/../e2e/expected"
work="$(mktemp -d)"
exporter_pid=
cleanup() {
  [[ -z "$exporter_pid" ]] || kill "$exporter_pid" 2>/dev/null || true
  rm -rf -- "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

exporter=$(command -v prometheus-node-exporter || command -v node_exporter ||
  true)
[[ -n "$exporter" ]] ||
  fail "no node_exporter (Debian package prometheus-node-exporter)"
command -v faketime >/dev/null || fail "no faketime (Debian package faketime)"
python=/usr/bin/python3

# Two boards of one name, one call on one board and two on the other.
for board in north south; do
  mkdir "$work/$board"
  printf '%s\r\n' "My BBS" sysop caller.log alltime.txt today.txt \
    yesterday.txt none >"$work/$board/TALVOR.CFG"
done
cp "$expected/day1.log" "$work/north/CALLER.LOG"
cp "$expected/day1_more.log" "$work/south/CALLER.LOG"
for board in north south; do
  (cd "$work/$board" && faketime "2026-12-21 12:00:00" "$talvor" >/dev/null)
done

mkdir "$work/each" "$work/both"
"$trends" -C "$work/north" --prometheus "$work/each/north.prom"
"$trends" -C "$work/south" --prometheus "$work/each/south.prom"
"$trends" -C "$work/north" -C "$work/south" --label host=bbs1 \
  --prometheus "$work/both/talvor.prom"

# Serves the textfiles of folder $1 on a free port of the loopback and
# checks what it serves.
serve_and_check() {
  local folder=$1 labels=$2 port
  port=$("$python" -c 'import socket; s = socket.socket()
s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "$exporter" --web.listen-address="127.0.0.1:$port" \
    --collector.disable-defaults --collector.textfile \
    --collector.textfile.directory="$folder" >"$folder.log" 2>&1 &
  exporter_pid=$!
  "$python" - "$port" "$work" "$labels" "$folder.log" <<'EOF' ||
import sys
import time
import urllib.request

port, work, labels, log = sys.argv[1:]
text = None
for _ in range(100):
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics") as r:
            text = r.read().decode("utf-8")
        break
    except OSError:
        time.sleep(0.1)
if text is None:
    sys.exit(f"node_exporter did not answer: {open(log).read()}")
problems = []
extra = "" if labels == "-" else "," + labels
for board, calls in (("north", 2), ("south", 1)):
    sample = (f'talvor_calls_total{{board="My BBS",board_dir="{work}/{board}"'
              f'{extra}}} {calls}')
    if sample not in text.splitlines():
        problems.append(f"not served: {sample}")
if "node_textfile_scrape_error 0" not in text.splitlines():
    problems.append("the textfile collector had an error")
if "collected before" in open(log).read() or "collected before" in text:
    problems.append("samples collected before")
for problem in problems:
    print("FAIL:", problem, file=sys.stderr)
if problems:
    print(open(log).read(), file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
    fail "node_exporter over $folder"
  kill "$exporter_pid"
  wait "$exporter_pid" 2>/dev/null || true
  exporter_pid=
}
serve_and_check "$work/each" -
serve_and_check "$work/both" 'host="bbs1"'
echo "both boards served by node_exporter"
