#!/usr/bin/env bash
# Installs the build under the prefix /usr into a fresh DESTDIR, compares
# what lands there (mode and path of each file) with installed_files.txt,
# and runs the installed programs on the installed example.
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail
cmake=$1
build=$2
source=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
DESTDIR="$root" "$cmake" --install "$build" --prefix /usr >/dev/null
(cd "$root" && find . ! -type d -printf '%m %P\n' | LC_ALL=C sort -k2) \
  >"$work/files.txt"
diff -u "$source/tests/install/installed_files.txt" "$work/files.txt"

# The pages are compressed copies of the sources, without a name or a time
# stamp in them.
for page in talvor.1 talvor-trends.1; do
  gzip -dc "$root/usr/share/man/man1/$page.gz" | cmp - "$source/doc/$page"
done
gzip -dc "$root/usr/share/doc/talvor/changelog.Debian.gz" |
  cmp - "$source/doc/changelog.Debian"
for page in man/man1/talvor.1.gz man/man1/talvor-trends.1.gz \
  doc/talvor/changelog.Debian.gz; do
  header=$(od -An -tx1 -N8 "$root/usr/share/$page" | tr -d ' ')
  [ "$header" = 1f8b080000000000 ] || { echo "$page: header $header" >&2; exit 1; }
done

mkdir "$work/board"
cp "$root/usr/share/doc/talvor/examples/talvor.cfg" \
  "$root/usr/share/doc/talvor/examples/CALLER.LOG" "$work/board/"
(cd "$work/board" && "$root/usr/bin/talvor" talvor.cfg) >"$work/out.txt"
grep -qx 'Processing record number:    425' "$work/out.txt"
for file in ALLTIME.TXT TODAY.TXT TALVOR.DAT; do
  [ -s "$work/board/$file" ] || { echo "no $file written" >&2; exit 1; }
done

# talvor-trends on the board that run made, from elsewhere: the totals
# bulletin begins as the reports do, and the one day of the CSV counts the
# example's 38 calls.
"$root/usr/bin/talvor-trends" -C "$work/board" -c talvor.cfg \
  --totals "$work/totals.txt" --csv - >"$work/days.csv"
cmp <(head -n 1 "$work/totals.txt") <(head -n 1 "$work/board/ALLTIME.TXT")
calls=$(tr -d '\r' <"$work/days.csv" | awk -F, '
  NR == 1 { for (i = 1; i <= NF; i++) if ($i == "calls") column = i }
  NR == 2 { print $column }
  END { if (NR != 2) print "rows: " NR }')
[ "$calls" = 38 ] || { echo "days.csv: calls $calls" >&2; exit 1; }
