# Sourced by the scripts in tools/. install_missing PACKAGE...: as root,
# installs the Debian packages given; otherwise names them and stops.
# Nothing happens when none is given.
install_missing() {
  [ $# -gt 0 ] || return 0
  if [ "$(id -u)" = 0 ]; then
    echo "Installing what is missing: $* (a browser among them takes a while)"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
      --no-install-recommends -o Dpkg::Progress-Fancy=0 "$@" |
      grep -E '^(Get|Setting up)' || true
  else
    echo "Please install: $* (for example with sudo apt-get install)" >&2
    exit 1
  fi
}

# missing_libraries: the Debian packages of the libraries the programs are
# built with that are not installed (the history's JSON, written and read,
# and its SHA-256).
missing_libraries() {
  [ -e /usr/include/nlohmann/json.hpp ] || echo nlohmann-json3-dev
  [ -e /usr/include/rapidjson/document.h ] || echo rapidjson-dev
  [ -e /usr/include/nettle/sha2.h ] || echo nettle-dev
}
