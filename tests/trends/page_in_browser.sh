#!/usr/bin/env bash
# The page of talvor-trends as its readers get it, on four boards: a year
# and ten years of history written by talvor_generate_history; a board
# counted by talvor on several days with days between them without a run
# (its name with code page 437 bytes and < & "); and a board of one day. Each page must pass
# tidy without an error, and page_in_browser.py opens it in headless
# Chromium through WebDriver at 390 and 1280 pixels and checks what it
# shows against the board's JSON export (see there).
# Needs the Debian packages chromium, chromium-driver, python3-selenium,
# python3-pil, tidy and faketime: as root (as in CI) the missing ones are
# installed; otherwise the test is skipped (status 77) without chromium,
# and fails without the others.
# With TALVOR_PAGE_SCREENS set to a directory, full-page screenshots of each
# page at both widths are left there.
# Usage: page_in_browser.sh TALVOR TALVOR_TRENDS TALVOR_GENERATE_HISTORY
set -euo pipefail
talvor=$(realpath "$1")
trends=$(realpath "$2")
generate=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
logs=$here/../e2e/expected
# Debian's own Python, where python3-selenium and python3-pil go.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

chromium=/usr/bin/chromium
missing=()
[ -x "$chromium" ] || missing+=(chromium)
[ -x /usr/bin/chromedriver ] || missing+=(chromium-driver)
command -v tidy >/dev/null || missing+=(tidy)
command -v faketime >/dev/null || missing+=(faketime)
"$python" -c 'import PIL.Image' 2>/dev/null || missing+=(python3-pil)
"$python" -c 'import selenium' 2>/dev/null || missing+=(python3-selenium)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "page_in_browser: installing ${missing[*]}"
    apt-get update -qq
    # A font, so that the text has its size and the screenshot shows it.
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
fail() {
  echo "page_in_browser: $*" >&2
  exit 1
}

# The year: 2024, a few runs a day; and ten years to 2024, one run a day.
"$generate" --years 1 --runs-per-day 6 "$work/year" >/dev/null &&
  "$generate" --years 10 --runs-per-day 1 "$work/decade" >/dev/null ||
  fail "talvor_generate_history failed"

board=$work/days
mkdir "$board"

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
run() { # DATE [BOARD]: talvor at noon of that day
  (cd "${2:-$board}" && timeout -k 5 60 faketime "$1 12:00:00" "$talvor") \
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

# The board of one day.
mkdir "$work/day"
printf '%s\r\n' "A Board of One Day" sysop CALLER.LOG ALLTIME.TXT TODAY.TXT \
  YESTERDAY.TXT DROPPED.TXT >"$work/day/TALVOR.CFG"
cp "$logs/day1.log" "$work/day/CALLER.LOG"
run 2027-03-01 "$work/day"

# tidied PAGE WHAT: tidy finds no error in PAGE (status 2; 1 is warnings
# only).
tidied() {
  local status=0
  tidy -errors -q "$1" >"$work/tidy.out" 2>&1 || status=$?
  if [ "$status" -ge 2 ]; then
    cat "$work/tidy.out" >&2
    fail "tidy found errors in the page of $2"
  fi
}

pages=()
for page in year decade days day; do
  (cd "$work/$page" && timeout 60 "$trends" --html "$work/$page.html" \
    --json "$work/$page.json") || fail "talvor-trends failed on $page"
  tidied "$work/$page.html" "$page"
  pages+=("$work/$page.html" "$work/$page.json")
done

# One page of three boards, with a summary of them above their sections.
timeout 60 "$trends" -C "$work/year" -C "$work/days" -C "$work/day" \
  --html "$work/several.html" || fail "talvor-trends failed on three boards"
tidied "$work/several.html" "three boards"

screens=()
if [ -n "${TALVOR_PAGE_SCREENS:-}" ]; then
  mkdir -p "$TALVOR_PAGE_SCREENS"
  screens=(--screens "$TALVOR_PAGE_SCREENS")
fi
HOME=$work timeout -k 10 300 "$python" "$here/page_in_browser.py" \
  "${screens[@]}" --several "$work/several.html" 3 \
  --name - --name - --name "$name" "${pages[@]}"
