#!/usr/bin/env bash
# Convex cooking against Qhull's own command-line tool, on the same points in the same run.
# Usage: bench/cook/run.sh [build folder]   (default build-bench; configured and built here)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
if ! command -v qconvex >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get install -y -qq qhull-bin >&2
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORDANE_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target cook_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Interleaved: each round cooks three times (median taken) and runs qconvex once on the same
# file, so that both see the same machine load; the figures are medians over the rounds.
rounds=5
printf '%-9s %-12s %-12s %-8s\n' points cook_cpu_s qconvex_s ratio
for n in 100000 1000000; do
    cooks=()
    hulls=()
    for r in $(seq "$rounds"); do
        out=$("$build/bench/cook/cook_bench" "$n" 3 "$work/points.txt")
        cooks+=("$(sed -n 's/.*cpu_median \([0-9.]*\).*/\1/p' <<<"$out")")
        hulls+=("$(qconvex FA TI "$work/points.txt" |
            sed -n 's/.*CPU seconds to compute hull (after input): *\([0-9.e+-]*\).*/\1/p')")
    done
    cook=$(printf '%s\n' "${cooks[@]}" | median)
    q=$(printf '%s\n' "${hulls[@]}" | median)
    ratio=$(awk -v a="$cook" -v b="$q" 'BEGIN { printf "%.2f", a / b }')
    printf '%-9s %-12s %-12s %-8s\n' "$n" "$cook" "$q" "$ratio"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
