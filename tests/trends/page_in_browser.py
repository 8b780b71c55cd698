#!/usr/bin/env python3
"""The page of talvor-trends in headless Chromium, at 390 and 1280 pixels.

Each page is opened through WebDriver at both widths, and must:
  - fit the window: the document no wider than the viewport;
  - keep the text of its charts at least 11 pixels high as rendered (the
    computed size times the scale of any transform or drawing), and the
    labels of a chart apart from each other and inside it;
  - reach a contrast of 4.5:1 for every text against its effective
    background, and of 3:1 for every mark of a chart (bars, outlines,
    hatching, shades, the legend's swatches), as WCAG 2 reckons them;
  - label each chart as the table of its figures is captioned, list each
    day of its 90 in the table of days, and say when the history begins
    where it began within them;
  - show the comparisons with earlier days as this test counts them from
    the days of the JSON export (written by the same run of talvor-trends);
  - show the bars and today's bar in a screenshot.

Usage: page_in_browser.py [--screens DIR] [--name NAME]... PAGE JSON...
With --screens, full-page screenshots are saved there as
<page's file name>-<width>.png. Each --name is the board's name of one
page in turn, in code page 437 as its configuration holds it (the page
must show it in its title and heading); "-" for a page not checked so.
"""
import argparse
import base64
import datetime
import io
import json
import os
import sys
import tempfile

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

WIDTHS = (390, 1280)
SMALLEST_CHART_TEXT = 11.0
TEXT_CONTRAST = 4.5
GRAPHIC_CONTRAST = 3.0
MINUS = "\u2212"

# What the page draws and how it stands, read in the browser. Every
# element with text of its own that is rendered; every mark of a chart;
# the labels of each chart; the comparisons' tables; the charts' names.
COLLECT = r"""
function rgba(text) {
  const m = text.match(/rgba?\(([^)]+)\)/);
  if (!m) return null;
  const p = m[1].split(/[ ,\/]+/).filter(Boolean).map(Number);
  return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
}
function over(top, bottom) {
  const a = top[3];
  return [0, 1, 2].map(i => top[i] * a + bottom[i] * (1 - a)).concat([1]);
}
// The colour behind an element: the backgrounds of it and its ancestors,
// the nearest on top, over the white of the canvas; an image (a gradient)
// on the way is noted, as its colours are not one.
function backdrop(element) {
  const layers = [];
  let image = false;
  for (let e = element; e && e.nodeType === 1; e = e.parentElement) {
    const style = getComputedStyle(e);
    if (style.backgroundImage !== 'none') image = true;
    const colour = rgba(style.backgroundColor);
    if (colour && colour[3] > 0) {
      layers.push(colour);
      if (colour[3] >= 1) break;
    }
  }
  let colour = [255, 255, 255, 1];
  for (let i = layers.length - 1; i >= 0; --i) colour = over(layers[i], colour);
  return {colour, image};
}
function shown(element) {
  const style = getComputedStyle(element);
  return element.getClientRects().length > 0 && style.visibility === 'visible'
      && style.display !== 'none';
}
function scaleOf(element) {
  if (element instanceof SVGGraphicsElement) {
    const m = element.getScreenCTM();
    return Math.hypot(m.a, m.b);
  }
  const width = element.offsetWidth;
  return width ? element.getBoundingClientRect().width / width : 1;
}
function path(element) {
  const steps = [];
  for (let e = element; e && e !== document.body; e = e.parentElement) {
    let step = e.tagName.toLowerCase();
    if (e.id) step += '#' + e.id;
    else if (e.classList.length) step += '.' + [...e.classList].join('.');
    steps.unshift(step);
  }
  return steps.slice(-4).join(' > ');
}
const texts = [];
for (const element of document.body.querySelectorAll('*')) {
  const own = [...element.childNodes]
      .filter(n => n.nodeType === 3).map(n => n.textContent).join('').trim();
  if (!own || !shown(element)) continue;
  const style = getComputedStyle(element);
  const back = backdrop(element);
  // The text of a drawing is painted with its fill.
  const paint = element instanceof SVGElement ? style.fill : style.color;
  texts.push({
    path: path(element), text: own.slice(0, 40),
    colour: over(rgba(paint), back.colour), back: back.colour,
    onImage: back.image,
    size: parseFloat(style.fontSize) * scaleOf(element),
    inChart: !!element.closest('.drawing, .chart, svg'),
  });
}
// The colours that draw each mark: its fill, its borders, its gradient,
// or in a drawing its paint.
function colours(style, svg) {
  const found = [];
  const fill = rgba(style.backgroundColor);
  if (fill && fill[3] > 0) found.push(fill);
  for (const side of ['Top', 'Right', 'Bottom', 'Left']) {
    if (style['border' + side + 'Style'] !== 'none' &&
        parseFloat(style['border' + side + 'Width']) > 0) {
      found.push(rgba(style['border' + side + 'Color']));
    }
  }
  for (const paint of svg ? [style.fill, style.stroke] : []) {
    const c = rgba(paint);
    if (c && c[3] > 0) found.push(c);
  }
  for (const m of style.backgroundImage.matchAll(/rgba?\([^)]+\)/g)) {
    const c = rgba(m[0]);
    if (c[3] > 0) found.push(c);
  }
  return found;
}
const marks = [];
const markSelector = '.chart .bar, .chart .estimate, .chart .no-run, ' +
    '.heat > div:not(.shade-0)';
for (const element of document.querySelectorAll(markSelector)) {
  if (!shown(element)) continue;
  const back = backdrop(element.parentElement).colour;
  marks.push({path: path(element),
              colours: colours(getComputedStyle(element),
                               element instanceof SVGElement)
                           .map(c => over(c, back)),
              back});
}
for (const element of document.querySelectorAll('.legend li')) {
  if (element.className === 'key-shade-0') continue;
  const back = backdrop(element).colour;
  marks.push({path: path(element) + '::before',
              colours: colours(getComputedStyle(element, '::before'), false)
                           .map(c => over(c, back)),
              back});
}
// The labels of each chart, by group: they must not cover each other and
// must stand inside the chart.
const labels = [];
for (const chart of document.querySelectorAll('.chart, .heat')) {
  const box = chart.getBoundingClientRect();
  const groups = {
    under: chart.querySelectorAll('.labels > span'),
    scale: chart.querySelectorAll('.ticks span'),
    values: chart.querySelectorAll('.value'),
    hours: chart.querySelectorAll('.hour'),
    days: chart.querySelectorAll('.day'),
  };
  for (const [group, elements] of Object.entries(groups)) {
    const rects = [...elements].filter(shown).map(e => {
      const r = e.getBoundingClientRect();
      return {text: e.textContent, left: r.left, right: r.right, top: r.top,
              bottom: r.bottom};
    });
    labels.push({chart: chart.getAttribute('aria-label'), group, rects,
                 box: {left: box.left, right: box.right}});
  }
}
const tables = {};
for (const table of document.querySelectorAll('table[id^="compare-"]')) {
  const rows = {};
  for (const row of table.tBodies[0].rows) {
    rows[row.cells[0].textContent.trim()] =
        [...row.cells].slice(1).map(c => c.textContent.trim());
  }
  tables[table.id] = {
    heads: [...table.tHead.rows[0].cells].map(c => c.textContent.trim()),
    rows};
}
const charts = [...document.querySelectorAll('[role="img"]')]
    .map(e => e.getAttribute('aria-label'));
const captions = [...document.querySelectorAll('.chart-row caption')]
    .map(e => e.textContent.trim());
return {
  texts, marks, labels, tables, charts, captions,
  title: document.title, h1: document.querySelector('h1').textContent,
  rowHeadings: [...document.querySelectorAll('tbody th')]
      .map(e => e.textContent),
  text: document.body.innerText,
  scrollWidth: document.documentElement.scrollWidth,
  innerWidth: window.innerWidth,
};
"""


def luminance(colour):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4

    r, g, b = (channel(c) for c in colour[:3])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


# ---------------------------------------------------------------- figures


def rounded_quotient(dividend, divisor):
    """dividend / divisor to the nearest whole number, halves away from 0."""
    half = divisor // 2
    if dividend >= 0:
        return (dividend + half) // divisor
    return -((-dividend + half) // divisor)


def signed(value):
    text = f"{abs(value):,}"
    return "+" + text if value > 0 else MINUS + text if value < 0 else "0"


def expected_comparisons(export):
    """The comparisons' rows as the page should show them, counted here
    from the days of the JSON export."""
    days = {datetime.date.fromisoformat(d["date"]): d["counters"]
            for d in export["days"]}
    today = datetime.date.fromisoformat(export["lastDate"])
    first = datetime.date.fromisoformat(export["firstDate"])
    if export["baseline"] is not None:
        first = min(first, datetime.date.fromisoformat(
            export["baseline"]["date"]))

    def month_to_day(months_back):
        index = today.year * 12 + today.month - 1 - months_back
        start = datetime.date(index // 12, index % 12 + 1, 1)
        following = datetime.date((index + 1) // 12, (index + 1) % 12 + 1, 1)
        length = (following - start).days
        return start, start + datetime.timedelta(min(today.day, length) - 1)

    week = datetime.timedelta(7)
    periods = {
        "compare-week": ((today - datetime.timedelta(6), today),
                         (today - datetime.timedelta(13), today - week)),
        "compare-month": (month_to_day(0), month_to_day(1)),
        "compare-year": (month_to_day(0), month_to_day(12)),
    }
    names = {"Callers": "calls", "Minutes": "minutesOnline",
             "New users": "newUsers"}
    expected = {}
    for table, (now, before) in periods.items():
        def total(period, counter):
            start, end = period
            return sum(c[counter] for d, c in days.items() if start <= d <= end)

        counted = sum(1 for n in range((before[1] - before[0]).days + 1)
                      if before[0] + datetime.timedelta(n) >= first)
        whole = counted == (before[1] - before[0]).days + 1
        rows = {}
        for name, counter in names.items():
            a, b = total(now, counter), total(before, counter)
            change = "—"
            if whole:
                change = signed(a - b)
                if b > 0:
                    change += f" ({signed(rounded_quotient((a - b) * 100, b))}%)"
            rows[name] = [f"{a:,}", f"{b:,}" if counted else "—", change]
        expected[table] = rows
    return expected


# ---------------------------------------------------------------- checks


def check_layout(report, width):
    problems = []
    if report["innerWidth"] != width:
        problems.append(f"the viewport is {report['innerWidth']} pixels "
                        f"wide, not {width}")
    if report["scrollWidth"] > report["innerWidth"]:
        problems.append(f"the page is {report['scrollWidth']} pixels wide in "
                        f"a window of {report['innerWidth']}")
    for group in report["labels"]:
        rects = sorted(group["rects"], key=lambda r: r["left"])
        for rect in rects:
            if (rect["left"] < group["box"]["left"] - 0.5 or
                    rect["right"] > group["box"]["right"] + 0.5):
                problems.append(f"\"{rect['text']}\" of {group['chart']} "
                                f"stands outside it")
        for a, b in zip(rects, rects[1:]):
            apart = (b["left"] >= a["right"] - 0.5 or
                     b["top"] >= a["bottom"] - 0.5 or
                     a["top"] >= b["bottom"] - 0.5)
            if not apart:
                problems.append(f"\"{a['text']}\" and \"{b['text']}\" cover "
                                f"each other in {group['chart']}")
    return problems


def check_colours(report):
    problems = []
    for text in report["texts"]:
        what = f"{text['path']} \"{text['text']}\""
        if text["inChart"] and text["size"] < SMALLEST_CHART_TEXT - 0.01:
            problems.append(f"{what}: drawn {text['size']:.1f} pixels high")
        if text["onImage"]:
            problems.append(f"{what}: on an image, its contrast unknown")
        ratio = contrast(text["colour"], text["back"])
        if ratio < TEXT_CONTRAST:
            problems.append(f"{what}: contrast {ratio:.2f}:1")
    for mark in report["marks"]:
        best = max((contrast(c, mark["back"]) for c in mark["colours"]),
                   default=0)
        if best < GRAPHIC_CONTRAST:
            problems.append(f"{mark['path']}: contrast {best:.2f}:1")
    if not any("bar" in m["path"] for m in report["marks"]):
        problems.append("no bars drawn")
    return problems


def words(date):
    return f"{date.day} {date.strftime('%B')} {date.year}"


def check_content(report, export, name):
    problems = []
    # Four charts and the heat map, each named as its table is captioned.
    if report["charts"] != report["captions"] or len(report["charts"]) != 5:
        problems.append(f"charts {report['charts']!r}, tables "
                        f"{report['captions']!r}")
    if name and (not report["title"].startswith(name) or
                 report["h1"] != name):
        problems.append(f"title {report['title']!r} and heading "
                        f"{report['h1']!r}, not the name {name!r}")
    today = datetime.date.fromisoformat(export["lastDate"])
    first_shown = today - datetime.timedelta(89)
    for day in export["days"]:
        if (datetime.date.fromisoformat(day["date"]) >= first_shown and
                not any(h.startswith(day["date"])
                        for h in report["rowHeadings"])):
            problems.append(f"no row for {day['date']}")
    # A board younger than the chart of days says when its history began.
    first = datetime.date.fromisoformat(export["firstDate"])
    note = f"The history begins on {words(first)}"
    if (first > first_shown) != (note in report["text"]):
        problems.append(f"the history's first day {first}, and "
                        f"\"{note}\" {'not ' if first > first_shown else ''}"
                        f"on the page")
    for table, rows in expected_comparisons(export).items():
        shown = report["tables"].get(table, {}).get("rows")
        if shown != rows:
            problems.append(f"{table} shows {shown!r}, the history says "
                            f"{rows!r}")
    return problems


def check_screenshot(png):
    problems = []
    shot = Image.open(io.BytesIO(png)).convert("RGB")
    colours = shot.getcolors(maxcolors=1 << 22) or []

    def near(rgb, target):
        return all(abs(a - b) <= 12 for a, b in zip(rgb, target))

    for what, target in (("bars", (0x3B, 0x6E, 0xA5)),
                         ("today's bar", (0xC4, 0x62, 0x0A))):
        pixels = sum(n for n, rgb in colours if near(rgb, target))
        if pixels < 20:
            problems.append(f"the screenshot shows no {what} ({pixels} "
                            f"pixels)")
    return problems


def open_browser(profile):
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--disable-gpu", "--no-first-run",
                 "--hide-scrollbars", "--disable-dev-shm-usage",
                 f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"),
                            options=options)


def show_at(driver, url, width):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": 900, "deviceScaleFactor": 1,
        "mobile": width < 600})
    driver.get(url)


def full_page_png(driver):
    metrics = driver.execute_cdp_cmd("Page.getLayoutMetrics", {})
    size = metrics["cssContentSize"]
    shot = driver.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True,
        "clip": {"x": 0, "y": 0, "width": size["width"],
                 "height": size["height"], "scale": 1}})
    return base64.b64decode(shot["data"])


# The summary of a page of several boards: a row for each, its link to the
# board's section there.
SUMMARY = """
const rows = [...document.querySelectorAll('.summary tbody tr')];
return rows.map(row => {
  const link = row.querySelector('a[href^="#"]');
  const target = link && document.getElementById(link.hash.slice(1));
  return {name: row.querySelector('th').textContent,
          linked: Boolean(target && target.tagName === 'SECTION')};
});
"""


def check_several(driver, boards):
    rows = driver.execute_script(SUMMARY)
    problems = []
    if len(rows) != boards:
        problems.append(f"{len(rows)} rows in the summary for {boards} boards")
    problems += [f"the summary's {row['name']!r} leads to no board's section"
                 for row in rows if not row["linked"]]
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--screens")
    parser.add_argument("--name", action="append", default=[])
    # A page of several boards, and how many.
    parser.add_argument("--several", nargs=2, metavar=("PAGE", "BOARDS"))
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    pairs = list(zip(args.files[::2], args.files[1::2]))
    names = [None if n == "-" else os.fsencode(n).decode("cp437")
             for n in args.name]
    names += [None] * (len(pairs) - len(names))
    problems = []
    with tempfile.TemporaryDirectory() as profile:
        driver = open_browser(profile)
        try:
            for (page, export_path), name in zip(pairs, names):
                with open(export_path, encoding="utf-8") as export_file:
                    export = json.load(export_file)
                stem = os.path.splitext(os.path.basename(page))[0]
                for width in WIDTHS:
                    where = f"{stem} at {width} px"
                    show_at(driver, "file://" + os.path.abspath(page), width)
                    report = driver.execute_script(COLLECT)
                    png = full_page_png(driver)
                    found = (check_layout(report, width) +
                             check_colours(report) +
                             check_content(report, export, name) +
                             check_screenshot(png))
                    problems += [f"{where}: {p}" for p in found]
                    if args.screens:
                        with open(os.path.join(args.screens,
                                               f"{stem}-{width}.png"),
                                  "wb") as out:
                            out.write(png)
                    print(f"page_in_browser: {where}: {len(report['texts'])} "
                          f"texts, {len(report['marks'])} marks, "
                          f"{report['scrollWidth']} px wide")
            if args.several:
                page, boards = args.several
                for width in WIDTHS:
                    where = f"several boards at {width} px"
                    show_at(driver, "file://" + os.path.abspath(page), width)
                    report = driver.execute_script(COLLECT)
                    found = (check_layout(report, width) +
                             check_colours(report) +
                             check_several(driver, int(boards)))
                    problems += [f"{where}: {p}" for p in found]
        finally:
            driver.quit()
    for problem in problems:
        print("page_in_browser:", problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
