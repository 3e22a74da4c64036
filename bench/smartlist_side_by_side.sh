#!/bin/sh
# The smart list box beside a QTreeView over a plain vector model, the same lines in the same three
# columns, each side a whole process (bench/smartlist_side). A measurement to run by hand on a
# quiet machine; no test or CI job runs it.
#
#   bench/smartlist_side_by_side.sh [BUILD_DIR] [ROUNDS] [LINES...]   (defaults: build 5 1000000)
#
# For each count of lines the sides take turns ROUNDS times, in the opposite order every other
# round, so that a machine that grows busier or quieter weighs on both alike. Every round's
# figures are printed; the summary gives each figure's median on each side and their ratio
# (list / tree). Figures: add_s, sort_s, resort_s (seconds from the act to the window drawn) and
# their CPU seconds (*_cpu_s), jump_ms, page_ms (the vertical bar moved far down the list, and by
# a page there), base_mb, add_peak_mb, sort_peak_mb, peak_mb (the process's resident high-water
# mark after each phase).
# A run whose sorted order is wrong, or differs between the sides, stops the script.
set -eu

build=${1:-build}
rounds=${2:-5}
shift 2 2>/dev/null || shift $#
[ $# -gt 0 ] || set -- 1000000
side="$build/bench/smartlist_side"
[ -x "$side" ] || { echo "no $side: build with OSTREL_BENCH first" >&2; exit 2; }
export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

figures="add_s add_cpu_s sort_s sort_cpu_s resort_s resort_cpu_s jump_ms page_ms base_mb add_peak_mb sort_peak_mb peak_mb"

median() {
    sort -g "$1" | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

for lines in "$@"; do
    echo "== $lines lines, $rounds rounds"
    round=1
    while [ "$round" -le "$rounds" ]; do
        if [ $((round % 2)) -eq 1 ]; then order="list tree"; else order="tree list"; fi
        for which in $order; do
            out="$work/$lines.$which.$round"
            "$side" "$which" "$lines" >"$out" || { echo "$which failed in round $round:"; cat "$out"; exit 1; }
            for f in $figures; do
                awk -v f="$f" '$1 == f {print $2}' "$out" >>"$work/$lines.$which.$f"
            done
            echo "round $round $which: $(awk -v fs="$figures" 'BEGIN {n = split(fs, want, " "); for (i = 1; i <= n; ++i) keep[want[i]] = 1}
                $1 in keep {printf "%s=%s ", $1, $2}' "$out")"
        done
        # The orders each side gave, by their way: the same on both sides.
        for way in ascending descending; do
            a=$(awk -v w="$way" '$2 == w && $3 == "ok" {print $4}' "$work/$lines.list.$round")
            b=$(awk -v w="$way" '$2 == w && $3 == "ok" {print $4}' "$work/$lines.tree.$round")
            [ -n "$a" ] && [ "$a" = "$b" ] || { echo "the sides sorted differently ($way): '$a' / '$b'"; exit 1; }
        done
        round=$((round + 1))
    done
    printf '%-14s %12s %12s %8s\n' "median" "list" "tree" "ratio"
    for f in $figures; do
        l=$(median "$work/$lines.list.$f")
        t=$(median "$work/$lines.tree.$f")
        printf '%-14s %12s %12s %8s\n' "$f" "$l" "$t" "$(awk -v l="$l" -v t="$t" 'BEGIN {if (t > 0) printf "%.2f", l / t; else print "-"}')"
    done
done
