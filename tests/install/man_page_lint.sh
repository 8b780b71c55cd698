#!/usr/bin/env bash
# Renders the manual page with mandoc, groff and man as lintian does; any
# message fails. Skipped (status 77) when a tool is missing, except in CI.
# Usage: man_page_lint.sh PAGE
set -u
page=$1

for tool in mandoc groff man; do
  if ! command -v "$tool" >/dev/null; then
    echo "no $tool (Debian packages mandoc, groff-base, man-db)"
    [ -n "${CI:-}" ] && exit 1
    exit 77
  fi
done

messages=$({
  mandoc -T lint -W all "$page"
  groff -t -man -wall -z "$page"
  LC_ALL=C.UTF-8 MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >/dev/null
} 2>&1)
if [ -n "$messages" ]; then
  echo "$messages"
  exit 1
fi
