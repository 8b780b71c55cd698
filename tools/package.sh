#!/usr/bin/env bash
# Builds the Debian package in build-package/ and checks it: its contents,
# the packed programs on the bundled example, lintian, and the systemd
# examples. Needs dpkg-dev, lintian and file, which it installs as root when
# they are missing; systemd-analyze when present.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/install_missing.sh
mapfile -t missing < <(missing_libraries)
for tool in cmake:cmake ninja:ninja-build dpkg-buildflags:dpkg-dev \
  dpkg-shlibdeps:dpkg-dev lintian:lintian file:file; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u | sed '/^$/d')
install_missing "${missing[@]}"

# Built as Debian builds its packages, with its hardening flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
build=build-package
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVOR_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb="$build/talvor_2.0-1_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package.sh: no $deb" >&2; exit 1; }

echo "== $deb"
dpkg-deb -c "$deb"
dpkg-deb -f "$deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
talvor="$work/root/usr/bin/talvor"
trends="$work/root/usr/bin/talvor-trends"

echo "== the packed programs on the example"
mkdir "$work/board"
cp examples/talvor.cfg examples/CALLER.LOG "$work/board/"
(cd "$work/board" && "$talvor" talvor.cfg) >"$work/out.txt"
if [ ! -s "$work/board/TALVOR.DAT" ] || [ ! -s "$work/board/ALLTIME.TXT" ]; then
  echo "package.sh: the run wrote no TALVOR.DAT or ALLTIME.TXT" >&2
  exit 1
fi
cat "$work/out.txt"
"$talvor" --version
# talvor-trends on the board that run made, from elsewhere.
"$trends" -C "$work/board" -c talvor.cfg --totals - --csv - >"$work/trends.txt"
if ! grep -q '^date,' "$work/trends.txt"; then
  echo "package.sh: talvor-trends wrote no totals and CSV" >&2
  exit 1
fi
tr -d '\r' <"$work/trends.txt"
"$trends" --version

echo "== lintian"
lintian --fail-on error --display-info "$deb"

echo "== systemd-analyze verify"
# The examples as they would run this program on that board; the manual
# page that Documentation= names is the packed one.
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: no systemd-analyze"
  exit 0
fi
units="$work/units"
mkdir "$units"
printf '[Service]\nType=oneshot\nExecStart=/bin/true\n' >"$units/probe.service"
if ! systemd-analyze verify --man=no "$units/probe.service" >/dev/null 2>&1; then
  echo "skipped: systemd-analyze cannot verify units here"
  exit 0
fi
rm "$units/probe.service"
sed -e "s|^ExecStart=/usr/bin/talvor |ExecStart=$talvor |" \
  -e "s|^WorkingDirectory=.*|WorkingDirectory=$work/board|" \
  examples/talvor.service >"$units/talvor.service"
cp examples/talvor.timer "$units/"
grep -q "^ExecStart=$talvor talvor.cfg$" "$units/talvor.service"
# The drop-in that runs talvor-trends after each run, as it is copied.
mkdir "$units/talvor.service.d"
sed -e "s|^ExecStartPost=/usr/bin/talvor-trends |ExecStartPost=$trends |" \
  examples/talvor-trends.conf >"$units/talvor.service.d/talvor-trends.conf"
grep -q "^ExecStartPost=$trends " "$units/talvor.service.d/talvor-trends.conf"
verified=$(MANPATH="$work/root/usr/share/man" \
  systemd-analyze verify "$units/talvor.service" "$units/talvor.timer" 2>&1) || {
  echo "$verified" >&2
  exit 1
}
# A unit it only warns about (an unknown key, say) fails the check too.
if [ -n "$verified" ]; then
  echo "$verified" >&2
  exit 1
fi
echo "talvor.service with talvor-trends.conf, and talvor.timer verified"
