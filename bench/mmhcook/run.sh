#!/usr/bin/env bash
# Cooking in a model-hierarchy conversion, and our triangle cook against Embree's BVH build.
# Usage: bench/mmhcook/run.sh [build folder]   (default build-bench; configured and built here)
#
# 1. The triangle cook (validation, closedness, mass properties, AABB tree, the cooked block) of
#    10^6 triangles, with the machine's threads and with one, against Embree 3 building its BVH
#    over the same triangles on one thread at medium quality, alternating in the same run: CPU
#    and wall medians, their ratios, and each process's peak memory. Embree (Debian
#    libembree-dev) is installed here when missing: it is this benchmark's baseline only, never a
#    dependency of the program.
# 2. The whole conversion of a generated model hierarchy (that collision mesh and a cloth of
#    99 856 vertices): wall, CPU and peak memory, and the share of it that the two cooks take.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
if ! dpkg -s libembree-dev >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get install -y -qq libembree-dev >&2
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target mmhcook_bench assetproc >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -I bench/mmhcook bench/mmhcook/embree_build.cpp -lembree3 -o "$work/embree_build"
input=/tmp/kordane-bench-mmhcook/bench.mmh.xml
if [ ! -f "$input" ]; then
    mkdir -p "$(dirname "$input")"
    "$build/bench/mmhcook/mmhcook_bench" write "$input"
fi

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
field() { sed -n "s/.*$1 \([0-9.]*\).*/\1/p"; }

rounds=${ROUNDS:-5}
ours_cpu=(); ours_wall=(); ours_peak=()
one_cpu=(); one_wall=(); one_peak=()
embree_cpu=(); embree_wall=(); embree_peak=()
for r in $(seq "$rounds"); do
    out=$("$build/bench/mmhcook/mmhcook_bench" triangle 3)
    ours_cpu+=("$(field cpu_median <<<"$out")"); ours_wall+=("$(field wall_median <<<"$out")")
    ours_peak+=("$(field peak_mib <<<"$out")"); threads=$(field threads <<<"$out")
    out=$("$build/bench/mmhcook/mmhcook_bench" triangle 3 1)
    one_cpu+=("$(field cpu_median <<<"$out")"); one_wall+=("$(field wall_median <<<"$out")")
    one_peak+=("$(field peak_mib <<<"$out")")
    out=$("$work/embree_build" 3)
    embree_cpu+=("$(field cpu_median <<<"$out")"); embree_wall+=("$(field wall_median <<<"$out")")
    embree_peak+=("$(field peak_mib <<<"$out")")
done
med() { printf '%s\n' "$@" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
oc=$(med "${ours_cpu[@]}"); ow=$(med "${ours_wall[@]}")
uc=$(med "${one_cpu[@]}"); uw=$(med "${one_wall[@]}")
ec=$(med "${embree_cpu[@]}"); ew=$(med "${embree_wall[@]}")
echo "triangle cook of 10^6 triangles, medians of $rounds alternating rounds (each the median of 3 cooks);"
echo "peak memory is the whole process's, the generated input mesh (18 MB) included:"
printf '  %-34s CPU %6s s  wall %6s s  peak %6s MiB\n' \
    "ours, up to $threads threads" "$oc" "$ow" "$(med "${ours_peak[@]}")" \
    "ours, 1 thread" "$uc" "$uw" "$(med "${one_peak[@]}")" \
    "Embree (1 thread, medium)" "$ec" "$ew" "$(med "${embree_peak[@]}")"
printf '  ratio to Embree: up to %s threads CPU %s wall %s; 1 thread CPU %s wall %s\n' \
    "$threads" "$(ratio "$oc" "$ec")" "$(ratio "$ow" "$ew")" "$(ratio "$uc" "$ec")" "$(ratio "$uw" "$ew")"

convert_cpu=()
convert_wall=()
TIMEFORMAT='%R %U %S'
for r in $(seq 3); do
    t=$( { time "$build/assetproc" -outdir "$work/out" "$input" >/dev/null; } 2>&1 | tail -n 1)
    convert_wall+=("$(awk '{print $1}' <<<"$t")")
    convert_cpu+=("$(awk '{print $2 + $3}' <<<"$t")")
done
peak=$("$build/bench/mmhcook/mmhcook_bench" peak "$build/assetproc" -outdir "$work/out" "$input" | field peak_mib)
cw=$(printf '%s\n' "${convert_wall[@]}" | median)
cc=$(printf '%s\n' "${convert_cpu[@]}" | median)
cooks=$("$build/bench/mmhcook/mmhcook_bench" cooks 3)
collision=$(grep collision_cook <<<"$cooks" | field cpu_median)
cloth=$(grep cloth_cook <<<"$cooks" | field cpu_median)
echo "conversion of $(du -m "$input" | cut -f1) MB (10^6-triangle collision mesh, 99 856-vertex cloth), medians of 3:"
printf '  wall %s s  CPU %s s  peak %s MiB; collision cook with mass test %s s, cloth cook %s s: cooking %s%% of the CPU\n' \
    "$cw" "$cc" "$peak" "$collision" "$cloth" "$(awk -v a="$collision" -v b="$cloth" -v c="$cc" 'BEGIN { printf "%.0f", 100 * (a + b) / c }')"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
