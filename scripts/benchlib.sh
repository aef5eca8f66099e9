# Shared by the benchmark scripts (sourced, not run): the build folder, the
# statistics and the scratch folder with the three test images.
# Z2V_JOBS sets the number of parallel compilations (default: every
# processor, at most 6, leaving the rest to the timed runs).
JOBS=${Z2V_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ -z "${Z2V_JOBS:-}" ] && [ "$JOBS" -gt 6 ] && JOBS=6
B=build/bench
ROOT=$(pwd)

# median FILE COLUMN
median() {
    cut -d' ' -f"$2" "$1" | sort -g | awk '{v[NR]=$1} END {
        if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2 }'
}
# pairratio A B: median over the runs of A's wall / B's wall, run by run
pairratio() {
    paste -d' ' "$1" "$2" | awk '{print $1/$4}' | sort -g | awk '{v[NR]=$1} END {
        if (NR % 2) printf "%.2f\n", v[(NR+1)/2]; else printf "%.2f\n", (v[NR/2]+v[NR/2+1])/2 }'
}
# row LABEL NAME: the medians of NAME.times (wall s, cpu s, peak KiB)
row() {
    printf '%-14s %9s %9s %10s\n' "$1" "$(median "$2.times" 1)" "$(median "$2.times" 2)" \
        "$(median "$2.times" 3)"
}
# scratchFolder PREFIX: a temporary folder, removed at exit, holding img/a.png,
# img/b.png and img/c.png; the caller cds into $W.
scratchFolder() {
    W=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    trap 'rm -rf "$W"' EXIT INT TERM
    mkdir "$W/img"
    cp tests/fixtures/images/wall32x32.png "$W/img/a.png"
    cp tests/fixtures/images/wall32x16.png "$W/img/b.png"
    cp tests/fixtures/images/wall16x32.png "$W/img/c.png"
}
