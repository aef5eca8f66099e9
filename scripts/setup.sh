#!/bin/sh
# Installs the Debian packages that building and testing need, only those
# that are missing. Run as root, or as a user who may use sudo.
set -eu

PACKAGES="cmake ninja-build g++ clang make pkg-config libsdl1.2-dev libsdl-image1.2-dev
libgtest-dev libbenchmark-dev python3 libclang-rt-dev libpng-dev libexpat1-dev chromium time
dpkg-dev file man-db"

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
echo "setup: installing$MISSING"
# The package lists of a fresh machine may be stale or empty: update and retry once.
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $MISSING >/dev/null 2>&1 || {
    $SUDO apt-get update -q >/dev/null
    $SUDO apt-get install -y -q --no-install-recommends $MISSING >/dev/null
}
