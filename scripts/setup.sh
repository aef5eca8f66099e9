#!/bin/sh
# Installs the Debian packages that building the four programs needs, and any
# packages named as arguments, only those that are missing. Run as root, or
# as a user who may use sudo.
#   sh scripts/setup.sh                 what building the programs needs
#   sh scripts/setup.sh PACKAGE...      that, and these packages too
# The tests (scripts/setup-tests.sh) and the package (scripts/package.sh)
# name what they need beyond it.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config libsdl1.2-dev libsdl-image1.2-dev libpng-dev $*"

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
