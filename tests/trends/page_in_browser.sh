#!/usr/bin/env bash
# The page of talvor-trends as its readers get it: a board counted by
# talvor on several days (a name with code page 437 bytes and < & "), then
# talvor-trends --html. The page must pass tidy without an error; headless
# Chromium must build the four charts, their tables and the board's name
# from it, and draw it: a screenshot that is not blank and shows the bars.
# Needs the Debian packages chromium, tidy, python3-pil and faketime: as
# root (as in CI) the missing ones are installed; otherwise the test is
# skipped (status 77) without chromium, and fails without the others.
# Usage: page_in_browser.sh TALVOR TALVOR_TRENDS
set -euo pipefail
talvor=$(realpath "$1")
trends=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
logs=$here/../e2e/expected
# Debian's own Python, where python3-pil goes.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

chromium=/usr/bin/chromium
missing=()
[ -x "$chromium" ] || missing+=(chromium)
command -v tidy >/dev/null || missing+=(tidy)
command -v faketime >/dev/null || missing+=(faketime)
"$python" -c 'import PIL.Image' 2>/dev/null || missing+=(python3-pil)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "page_in_browser: installing ${missing[*]}"
    apt-get update -qq
    # A font, so that the screenshot has text to show.
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
      --no-install-recommends "${missing[@]}" fonts-dejavu-core >/dev/null
  elif [ ! -x "$chromium" ]; then
    echo "page_in_browser: skipped: no $chromium; needs the Debian" \
      "packages ${missing[*]}"
    exit 77
  else
    echo "page_in_browser: please install ${missing[*]} (Debian packages)" >&2
    exit 1
  fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/talvor-page.XXXXXX")
trap 'rm -rf "$work"' EXIT
board=$work/board
mkdir "$board"
fail() {
  echo "page_in_browser: $*" >&2
  exit 1
}

# The name: "Café <B&B> "Lantern" ÇÜ ░▒▓█ ßÿ½" in code page 437.
name=$'Caf\x82 <B&B> "Lantern" \x80\x9A \xB0\xB1\xB2\xDB \xE1\x98\xAB'
printf '%s\r\n' "$name" sysop CALLER.LOG ALLTIME.TXT TODAY.TXT YESTERDAY.TXT \
  DROPPED.TXT >"$board/TALVOR.CFG"

# One call of two records, numbered: its hour and length from its number.
record() { printf '%-77s\r\n' "$1"; }
call() {
  local n=$1
  local on=$(((n * 397) % 1440)) length=$((n % 43 + 2))
  local off=$(((on + length) % 1440))
  local modes=(GR NG) ends=("Logged Off" "Dropped Carrier" "Time Expired")
  record "$(printf '%02d:%02d %02d       CALLER %d (TOWN %d) (2400) (%s)' \
    $((on / 60)) $((on % 60)) $((n % 4 + 1)) "$n" "$n" "${modes[n % 2]}")"
  record "$(printf '%02d:%02d %02d       CALLER %d %s' $((off / 60)) \
    $((off % 60)) $((n % 4 + 1)) "$n" "${ends[n % 3]}")"
}
run() { # DATE: talvor at noon of that day
  (cd "$board" && timeout -k 5 60 faketime "$1 12:00:00" "$talvor") \
    >>"$work/runs.out" 2>&1 || {
    cat "$work/runs.out" >&2
    fail "talvor failed on $1"
  }
}

cp "$logs/day1.log" "$board/CALLER.LOG"
run 2026-12-21
cat "$logs/day1_more.log" >>"$board/CALLER.LOG"
run 2026-12-22
n=0
dates=(2026-12-24 2026-12-31 2027-01-05 2027-01-20 2027-02-03)
for date in "${dates[@]}"; do
  for _ in $(seq 1 $((n % 7 + 3))); do
    n=$((n + 1))
    call "$n" >>"$board/CALLER.LOG"
  done
  run "$date"
done

(cd "$board" && timeout 60 "$trends" --html "$work/page.html") ||
  fail "talvor-trends --html failed"

# (1) tidy finds no error (status 2; 1 is warnings only).
status=0
tidy -errors -q "$work/page.html" >"$work/tidy.out" 2>&1 || status=$?
if [ "$status" -ge 2 ]; then
  cat "$work/tidy.out" >&2
  fail "tidy found errors in the page"
fi

# (2) and (3): Chromium, headless, with a profile of its own.
browse() {
  local flags=(--headless --disable-gpu --no-first-run --hide-scrollbars
    --disable-dev-shm-usage --user-data-dir="$work/profile")
  [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
  timeout -k 10 120 "$chromium" "${flags[@]}" "$@" "file://$work/page.html" \
    2>>"$work/chromium.err"
}
browse --dump-dom >"$work/dom.html" || {
  cat "$work/chromium.err" >&2
  fail "chromium could not load the page"
}
(cd "$work" && browse --screenshot="$work/shot.png" --window-size=1024,2000) \
  >/dev/null || {
  cat "$work/chromium.err" >&2
  fail "chromium could not take a screenshot"
}

"$python" - "$work/dom.html" "$work/shot.png" "$name" 2026-12-21 2026-12-22 \
  "${dates[@]}" <<'PYTHON'
import os
import sys
from html.parser import HTMLParser

from PIL import Image

dom_path, shot_path, name_arg = sys.argv[1:4]
run_dates = sys.argv[4:]
# The name as the page should show it: code page 437 read by Python's
# own table, not the C library's the program uses.
name = os.fsencode(name_arg).decode("cp437")
problems = []


class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.open = []  # the tags open, innermost last
        self.texts = {}  # "title", "h1", "svg-title", "caption" -> texts
        self.svgs = []  # (role, aria-label) of each svg
        self.rects = 0
        self.tables = 0
        self.row_headings = []
        self.current = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "svg":
            self.svgs.append((attrs.get("role"), attrs.get("aria-label")))
        elif tag == "rect":
            self.rects += 1
        elif tag == "table":
            self.tables += 1
        if tag == "title":
            self.current = "svg-title" if "svg" in self.open else "title"
        elif tag in ("h1", "caption"):
            self.current = tag
        elif tag == "th" and attrs.get("scope") == "row":
            self.current = "row"
        if self.current:
            self.texts.setdefault(self.current, []).append("")
        if tag not in ("meta", "line", "rect", "br"):
            self.open.append(tag)

    def handle_endtag(self, tag):
        if tag in self.open:
            while self.open.pop() != tag:
                pass
        if tag in ("title", "h1", "caption", "th"):
            self.current = None

    def handle_data(self, data):
        if self.current:
            self.texts[self.current][-1] += data


page = Page()
with open(dom_path, encoding="utf-8") as dom:
    page.feed(dom.read())

titles = page.texts.get("title", [])
if not titles or not titles[0].startswith(name):
    problems.append(f"the page's title is {titles!r}, not the name {name!r}")
if page.texts.get("h1") != [name]:
    problems.append(f"the heading is {page.texts.get('h1')!r}, not {name!r}")
if len(page.svgs) != 4:
    problems.append(f"{len(page.svgs)} svg charts, not 4")
chart_titles = page.texts.get("svg-title", [])
if page.svgs != [("img", title) for title in chart_titles]:
    problems.append(f"charts {page.svgs!r} not labelled as titled: "
                    f"{chart_titles!r}")
captions = page.texts.get("caption", [])
if page.tables != 4 or captions != chart_titles or len(captions) != 4:
    problems.append(
        f"{page.tables} tables captioned {captions!r} for the charts "
        f"{chart_titles!r}")
if page.rects < 24 + 7:
    problems.append(f"only {page.rects} bars drawn")
row_text = " ".join(page.texts.get("row", []))
for date in run_dates:
    if date not in row_text:
        problems.append(f"no row in the table of days for the run of {date}")

shot = Image.open(shot_path).convert("RGB")
if shot.size != (1024, 2000):
    problems.append(f"the screenshot is {shot.size}, not 1024 x 2000")
colours = shot.getcolors(maxcolors=1 << 20) or []
if len(colours) <= 16:
    problems.append(f"the screenshot has only {len(colours)} colours: blank?")


def near(rgb, target):
    return all(abs(a - b) <= 12 for a, b in zip(rgb, target))


# The bars (#3b6ea5) and the bar of today (#d9822b), drawn.
for what, target in (("bars", (0x3B, 0x6E, 0xA5)),
                     ("today's bar", (0xD9, 0x82, 0x2B))):
    pixels = sum(count for count, rgb in colours if near(rgb, target))
    if pixels < 50:
        problems.append(f"the screenshot shows no {what} ({pixels} pixels)")

for problem in problems:
    print("page_in_browser:", problem, file=sys.stderr)
print(f"page_in_browser: {len(page.svgs)} charts, {page.tables} tables, "
      f"{page.rects} bars; screenshot of {len(colours)} colours")
sys.exit(1 if problems else 0)
PYTHON
