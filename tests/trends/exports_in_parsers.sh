#!/usr/bin/env bash
# The exports of talvor-trends as the programs that read them see them: a
# board counted on three days, then the metrics textfile through promtool's
# check and the client library's parser of the text format, the CSV through
# Python's csv module and the JSON through its json module, each checked
# against the others and against figures worked out by hand from the caller
# log.
#   bash exports_in_parsers.sh TALVOR TALVOR_TRENDS
# Needs faketime, promtool (Debian package prometheus) and Debian's python3
# with python3-prometheus-client.
set -euo pipefail
talvor="$(realpath "$1")"
trends="$(realpath "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
expected="$here/../e2e/expected"
work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

python=/usr/bin/python3
"$python" -c 'import prometheus_client' 2>/dev/null ||
  fail "no prometheus_client for $python (Debian package python3-prometheus-client)"
command -v faketime >/dev/null || fail "no faketime (Debian package faketime)"
command -v promtool >/dev/null || fail "no promtool (Debian package prometheus)"

# The runs' local time is UTC, so that the last commit's seconds are known.
export TZ=UTC0
board="$work/board"
mkdir "$board"
# The name holds é and ░ in code page 437 and double quotes.
printf '%s\r\n' $'Caf\x82 "Lantern" \xb0' sysop caller.log alltime.txt \
  today.txt yesterday.txt dropped.txt >"$board/TALVOR.CFG"
record() { printf '%-77s\r\n' "$1"; }
run_on() { (cd "$board" && faketime "$1 12:00:00" "$talvor" >/dev/null); }

# 2026-12-21: two calls, of 30 minutes (logged off in hour 00, 2400 bps,
# graphics) and of 21 minutes (hour 08, 9600 bps, new user, dropped).
cp "$expected/day1.log" "$board/CALLER.LOG"
run_on 2026-12-21
# 2026-12-22: a local call of 9 minutes whose time expired, hour 10.
cat "$expected/day1_more.log" >>"$board/CALLER.LOG"
run_on 2026-12-22
# 2026-12-23: a call of 30 minutes at 1200 bps, hour 11.
{
  record "11:00 04       GUS HALE (CORK) (1200) (GR)"
  record "11:30 04       GUS HALE Logged Off"
} >>"$board/CALLER.LOG"
run_on 2026-12-23

# talvor-trends in another zone: the last commit's seconds are the line's,
# whatever the zone.
(cd "$board" && TZ=CET-1CEST,M3.5.0,M10.5.0/3 "$trends" --prometheus m.prom \
  --csv d.csv --json d.json --label host=bbs1) \
  2>"$work/errors.txt" || fail "talvor-trends failed: $(cat "$work/errors.txt")"
[[ ! -s "$work/errors.txt" ]] || fail "messages: $(cat "$work/errors.txt")"
# Names, units, types and help as the metrics system's conventions ask.
promtool check metrics <"$board/m.prom" >"$work/promtool.txt" 2>&1 ||
  fail "promtool check metrics: $(cat "$work/promtool.txt")"
[[ ! -s "$work/promtool.txt" ]] || fail "promtool: $(cat "$work/promtool.txt")"

cd "$board"
"$python" - m.prom d.csv d.json "$(pwd -P)" <<'EOF'
import csv
import json
import re
import sys

from prometheus_client.parser import text_string_to_metric_families

prom_path, csv_path, json_path, board_dir = sys.argv[1:]
NAMES = ("doorsOpened messagesLeft bulletinsViewed graphicsCallers "
         "plainCallers newUsers baud300 baud1200 baud2400 baud9600 "
         "localLogons compressedViews eventsRun downloads uploads "
         "droppedCarriers idleTimeouts normalLogoffs ratioRefusals "
         "packetDownloads packetMessages timeExpired userListViews "
         "conferencesJoined registrationRefusals calls minutesOnline "
         "longestCall").split()
SUMS = NAMES[:-1]
BOARD = 'Caf\u00e9 "Lantern" \u2591'
DATES = ["2026-12-21", "2026-12-22", "2026-12-23"]
problems = []


def check(ok, what):
    if not ok:
        problems.append(what)


def snake(name):
    return re.sub("([A-Z])", r"_\1", name).lower()


# The JSON, strictly: no NaN or Infinity, nothing after the document.
raw = open(json_path, "rb").read()
check(raw.endswith(b"}\n"), "the JSON does not end with a line end")
def refuse(constant):
    raise ValueError(constant)
document = json.loads(raw.decode("utf-8"), parse_constant=refuse)
check(document["board"] == BOARD, f"JSON board {document['board']!r}")
check(document["firstDate"] == DATES[0], "JSON firstDate")
check(document["lastDate"] == DATES[-1], "JSON lastDate")
check(document["historyMissing"] is False, "JSON historyMissing")
check(document["missedRuns"] == 0, "JSON missedRuns")
# The first run had no state: its baseline is all zero.
check(document["baseline"]["date"] == DATES[0], "JSON baseline date")
check(list(document["baseline"]["counters"]) == NAMES, "baseline names")
check(set(document["baseline"]["counters"].values()) == {0}, "baseline")
days = document["days"]
check([day["date"] for day in days] == DATES, "JSON dates")
totals = document["totals"]
check(list(totals) == NAMES, "JSON totals' names")
for name in SUMS:
    check(totals[name] == sum(day["counters"][name] for day in days),
          f"JSON total {name} is not the days' sum")
check(totals["longestCall"] ==
      max(day["counters"]["longestCall"] for day in days), "longestCall")
for day in days:
    check(list(day["counters"]) == NAMES, f"{day['date']} counters' names")
    hours = day["callsByHour"]
    check(len(hours) == 24 and sum(hours) == day["counters"]["calls"],
          f"{day['date']} calls by hour")
# By hand, from the caller log.
by_date = {day["date"]: day for day in days}
for date, name, value in [
        ("2026-12-21", "calls", 2), ("2026-12-21", "minutesOnline", 51),
        ("2026-12-21", "longestCall", 30), ("2026-12-21", "newUsers", 1),
        ("2026-12-21", "droppedCarriers", 1), ("2026-12-21", "baud2400", 1),
        ("2026-12-22", "calls", 1), ("2026-12-22", "localLogons", 1),
        ("2026-12-22", "timeExpired", 1), ("2026-12-22", "minutesOnline", 9),
        ("2026-12-23", "baud1200", 1), ("2026-12-23", "minutesOnline", 30)]:
    got = by_date[date]["counters"][name]
    check(got == value, f"{date} {name}: {got}, by hand {value}")
for date, hour in [("2026-12-21", 0), ("2026-12-21", 8), ("2026-12-22", 10),
                   ("2026-12-23", 11)]:
    check(by_date[date]["callsByHour"][hour] == 1, f"{date} hour {hour}")
check(totals["calls"] == 4 and totals["minutesOnline"] == 90 and
      totals["longestCall"] == 30, f"JSON totals {totals}")

# The CSV: CR LF after every row, quoting as RFC 4180 has it.
raw = open(csv_path, "rb").read()
lines = raw.split(b"\r\n")
check(lines[-1] == b"" and all(b"\n" not in line and b"\r" not in line
                               for line in lines), "CSV line ends")
with open(csv_path, newline="", encoding="ascii") as file:
    rows = list(csv.reader(file, strict=True))
header = ["date"] + NAMES + [f"calls{hour:02d}" for hour in range(24)]
check(rows[0] == header, f"CSV header {rows[0]}")
check(all(len(row) == len(header) for row in rows), "CSV row lengths")
dates = [row[0] for row in rows[1:]]
check(dates == sorted(set(dates)) and dates == DATES, f"CSV dates {dates}")
for row, day in zip(rows[1:], days):
    figures = [day["counters"][name] for name in NAMES] + day["callsByHour"]
    check([int(field) for field in row[1:]] == figures,
          f"CSV row {row[0]} is not the JSON's")

# The metrics: every family documented and typed, every sample labelled
# with the board, its directory and the operator's label, the figures those
# of the JSON, times in seconds.
text = open(prom_path, encoding="utf-8").read()
check("\r" not in text and text.endswith("\n"), "metrics line ends")


def metric(name):
    return {"minutesOnline": "online_seconds",
            "longestCall": "longest_call_seconds"}.get(name, snake(name))


def value(name, figure):
    return figure * 60 if name in ("minutesOnline", "longestCall") else figure


expected_types = {f"talvor_{metric(name)}_total": "counter" for name in SUMS}
expected_types["talvor_longest_call_seconds"] = "gauge"
for name in NAMES:
    expected_types[f"talvor_today_{metric(name)}"] = "gauge"
expected_types["talvor_last_commit_timestamp_seconds"] = "gauge"
expected_types["talvor_runs_with_missed_records_total"] = "counter"
samples = {}
for family in text_string_to_metric_families(text):
    check(family.documentation != "", f"{family.name} has no HELP")
    for sample in family.samples:
        check(sample.name not in samples, f"{sample.name} twice")
        check(sample.labels == {"board": BOARD, "board_dir": board_dir,
                                 "host": "bbs1"},
              f"{sample.name} labels {sample.labels}")
        check(expected_types.get(sample.name) == family.type,
              f"{sample.name} is a {family.type}")
        samples[sample.name] = sample.value
check(set(samples) == set(expected_types),
      f"metrics {sorted(set(samples) ^ set(expected_types))}")
check(len(re.findall(r"^talvor_", text, re.M)) == len(expected_types),
      "sample lines the parser did not return")
for name in SUMS:
    check(samples.get(f"talvor_{metric(name)}_total") ==
          value(name, totals[name]), f"metric total {name}")
check(samples.get("talvor_longest_call_seconds") ==
      60 * totals["longestCall"], "longest call metric")
for name in NAMES:
    check(samples.get(f"talvor_today_{metric(name)}") ==
          value(name, days[-1]["counters"][name]), f"metric of today {name}")
check(samples.get("talvor_runs_with_missed_records_total") == 0, "missed")
# 2026-12-23 12:00:00 UTC, and the run's few seconds.
stamp = samples.get("talvor_last_commit_timestamp_seconds", 0)
check(1798027200 <= stamp <= 1798027200 + 10, f"last commit {stamp}")

for problem in problems:
    print("FAIL:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
echo "exports read back by their parsers"
