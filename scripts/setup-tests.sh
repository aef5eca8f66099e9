#!/bin/sh
# Installs what building the programs needs (scripts/setup.sh) and what only
# the tests need, only what is missing: clang and its fuzzing runtime (the
# clang build and scripts/fuzz.sh), GoogleTest, Google Benchmark, Python
# (the golden cases and the document checks), Chromium (the SVG pictures and
# the page), Firefox ESR, WebKitGTK's WebDriver and Xvfb (the page), man-db,
# dpkg-dev and file (the manual pages, the install and package test),
# GNU time (the benchmark scripts), strace (counting zarncheck's child processes),
# expat (the SVG checked as XML), clang-format (scripts/format.sh --check).
set -eu
cd "$(dirname "$0")/.."
exec sh scripts/setup.sh clang libclang-rt-dev libgtest-dev libbenchmark-dev python3 \
    chromium firefox-esr webkit2gtk-driver xvfb man-db dpkg-dev file time strace libexpat1-dev \
    clang-format
