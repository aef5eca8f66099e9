#!/bin/sh
# Installs the build into a scratch DESTDIR, checks what landed where and that
# the installed programs and manual pages work, uninstalls and checks that
# nothing is left; with "package", also builds the Debian package and looks
# inside it. Nothing outside the scratch folder is touched.
# With "web", the browser page is expected too.
# Usage: install_test.sh BUILD SOURCE VERSION "PROGRAMS" [package|""] [web]
set -eu
BUILD=$1 SOURCE=$2 VERSION=$3 PROGRAMS=$4 PACKAGE=${5:-} WEB=${6:-}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/z2v-install.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }

# The files a program brings: itself, its manual page, its bash completion;
# and the README with the documents it links.
listed() { # PREFIX
    for P in $PROGRAMS; do
        echo "$1/bin/$P"
        echo "$1/share/man/man1/$P.1"
        echo "$1/share/bash-completion/completions/$P"
    done
    echo "$1/share/doc/zarn2vokk/README.md"
    [ "$WEB" = web ] && echo "$1/share/zarn2vokk/zarn2vokk.html"
    for D in "$SOURCE"/docs/*.md; do
        echo "$1/share/doc/zarn2vokk/docs/$(basename "$D")"
    done
    (cd "$SOURCE" && find examples/hall examples/mod -type f) | sed "s|^|$1/share/doc/zarn2vokk/|"
    for F in after before selected; do
        echo "$1/share/doc/zarn2vokk/examples/dense/$F.png"
    done
}

# Every file that the installed README links or shows must be installed
# beside it, at the same relative path.
links_resolve() { # DOCDIR
    grep -o '](\([^)#]*\)' "$1/README.md" | cut -c 3- | grep -v -e '^$' -e '^[a-z]*:' | sort -u |
        while IFS= read -r L; do
            [ -e "$1/$L" ] || echo "$L"
        done
}
expected() { listed "$1" | sort; }

# The example level, converted by the given program, must give the expected map.
converts() { # PROGRAM
    rm -f "$WORK/HALL"
    (cd "$SOURCE/examples/hall" && "$1" hall.qmt "$WORK/HALL" >/dev/null) &&
        cmp -s "$WORK/HALL" "$SOURCE/examples/hall/expected.map"
}

# --- cmake --install into DESTDIR, then the uninstall target
ROOT="$WORK/root"
export Z2V_INSTALL_STATE="$WORK/state"
mkdir -p "$Z2V_INSTALL_STATE"
DESTDIR="$ROOT" cmake --install "$BUILD" --prefix /opt/z2v >/dev/null
(cd "$ROOT" && find . -type f | sed 's|^\.||' | sort) > "$WORK/got"
expected /opt/z2v > "$WORK/want"
cmp -s "$WORK/got" "$WORK/want" || { fail "installed files differ:"; diff "$WORK/want" "$WORK/got" || true; }
for P in $PROGRAMS; do
    [ -x "$ROOT/opt/z2v/bin/$P" ] || fail "$P is not installed as a program"
    PAGE="$ROOT/opt/z2v/share/man/man1/$P.1"
    head -n 1 "$PAGE" 2>/dev/null | grep -q " $VERSION\"" || fail "$P.1 does not carry version $VERSION"
    MANWIDTH=80 man -l "$PAGE" 2>/dev/null | grep -q "$P" || fail "man cannot show $P.1"
    bash -c ". '$ROOT/opt/z2v/share/bash-completion/completions/$P' && complete -p $P" >/dev/null 2>&1 ||
        fail "the bash completion of $P does not register"
    # The converter's command line has no version option; every companion's does.
    if [ "$P" != zarn2vokk ]; then
        GOT=$("$ROOT/opt/z2v/bin/$P" --version 2>&1 || true)
        [ "$GOT" = "$P $VERSION" ] || fail "$P --version says \"$GOT\", not \"$P $VERSION\""
    fi
done
converts "$ROOT/opt/z2v/bin/zarn2vokk" || fail "the installed zarn2vokk does not convert the example"
if [ "$WEB" = web ]; then
    cmp -s "$ROOT/opt/z2v/share/zarn2vokk/zarn2vokk.html" "$BUILD/web/zarn2vokk.html" ||
        fail "the installed page is not the built one"
fi
# Every example of the manual pages runs on the installed examples.
python3 "$SOURCE/tests/install/man_examples.py" "$ROOT/opt/z2v/bin" "$ROOT/opt/z2v/share/man/man1" \
    "$ROOT/opt/z2v/share/doc/zarn2vokk" $PROGRAMS || fail "the manual pages' examples do not run"
DEAD=$(links_resolve "$ROOT/opt/z2v/share/doc/zarn2vokk")
[ -z "$DEAD" ] || fail "the installed README links files that are not installed: $DEAD"

cmake --build "$BUILD" --target uninstall >/dev/null
[ ! -e "$ROOT" ] || { fail "uninstall left:"; find "$ROOT"; }

# A folder that existed before the install stays.
mkdir -p "$ROOT/opt/z2v/bin"
DESTDIR="$ROOT" cmake --install "$BUILD" --prefix /opt/z2v >/dev/null
cmake --build "$BUILD" --target uninstall >/dev/null
[ -d "$ROOT/opt/z2v/bin" ] || fail "uninstall removed a folder that was there before"
[ -z "$(find "$ROOT" -type f)" ] || fail "the second uninstall left files"
[ ! -e "$ROOT/opt/z2v/share" ] || fail "the second uninstall left share/"

# --- the Debian package
if [ "$PACKAGE" = package ]; then
    (cd "$BUILD" && cpack -G DEB -B "$WORK/pkg" >/dev/null 2>&1) || fail "cpack failed"
    DEB="$WORK/pkg/zarn2vokk_${VERSION}_amd64.deb"
    if [ -f "$DEB" ]; then
        [ "$(dpkg-deb -f "$DEB" Package)" = zarn2vokk ] || fail "package name"
        [ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "package version"
        [ "$(dpkg-deb -f "$DEB" Recommends)" = bash-completion ] ||
            fail "the package does not recommend bash-completion"
        DEPENDS=$(dpkg-deb -f "$DEB" Depends)
        for LIB in libc6 libstdc++6 libsdl1.2debian libsdl-image1.2; do
            echo "$DEPENDS" | grep -q "$LIB" || fail "Depends lacks $LIB: $DEPENDS"
        done
        dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\.||' | sort > "$WORK/got"
        expected /usr > "$WORK/want"
        cmp -s "$WORK/got" "$WORK/want" || { fail "packaged files differ:"; diff "$WORK/want" "$WORK/got" || true; }
        dpkg-deb -x "$DEB" "$WORK/unpacked"
        converts "$WORK/unpacked/usr/bin/zarn2vokk" || fail "the packaged zarn2vokk does not convert the example"
        python3 "$SOURCE/tests/install/man_examples.py" "$WORK/unpacked/usr/bin" \
            "$WORK/unpacked/usr/share/man/man1" "$WORK/unpacked/usr/share/doc/zarn2vokk" $PROGRAMS ||
            fail "the packaged manual pages' examples do not run"
    else
        fail "no $DEB:"; ls "$WORK/pkg" || true
    fi
    [ -z "$(cat "$Z2V_INSTALL_STATE"/*.txt 2>/dev/null)" ] || fail "the package build was taken for an install"
fi
exit $FAILED
