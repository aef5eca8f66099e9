#!/bin/sh
# Installs the Debian packages that building the browser page and running its
# test need, only those that are missing: the WebAssembly compiler and the
# headless browser. Run as root, or as a user who may use sudo.
set -eu

PACKAGES="emscripten chromium"

MISSING=""
for P in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$P" 2>/dev/null | grep -q "install ok installed"; then
        MISSING="$MISSING $P"
    fi
done
[ -z "$MISSING" ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
echo "setup-web: installing$MISSING"
# The package lists of a fresh machine may be stale or empty: update and retry once.
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $MISSING >/dev/null 2>&1 || {
    $SUDO apt-get update -q >/dev/null
    $SUDO apt-get install -y -q --no-install-recommends $MISSING >/dev/null
}
