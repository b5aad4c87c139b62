#!/usr/bin/env bash
# The same input, platform and converter give the same bytes, whatever the conditions of the run.
# Every file of examples/ (except NOT_INPUTS, which the converter must refuse) is converted for
# pc, x360 and ps3 twice:
#   A: one process over the whole folder (-indir), relative output folder "out", working folder
#      a/, TZ=UTC, LC_ALL=C, no log, fresh heap memory filled with one byte (MALLOC_PERTURB_);
#   B: a second later, one process per input in reverse order (every input first in its process),
#      inputs named by relative paths, an absolute output folder with a space and a non-ASCII
#      letter in its name, another working folder with a VxLog.ini that switches every log type
#      on, TZ=Pacific/Chatham, LANG/LC_ALL=C.UTF-8 (a decimal-comma locale too when one is
#      installed), ASSETPROC_LOG=stderr, heap memory filled with another byte (so a byte
#      the converter never sets shows as a difference);
# and the finished pc files are byte-swapped to x360 under both conditions. Outputs must be the
# same files with the same bytes. Prints PASS or FAIL on its last line; exit code 0 only on PASS.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd)
assetproc=$build/assetproc
NOT_INPUTS=(readme.txt)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "determinism: $*" >&2; failures=$((failures + 1)); }

samples=()
for f in examples/*; do
    name=${f##*/}
    skip=0
    for n in "${NOT_INPUTS[@]}"; do [ "$name" = "$n" ] && skip=1; done
    if [ "$skip" = 1 ]; then
        # Listed as not an input: the converter must agree, or the list would hide a sample.
        # (Its output is taken whole first: grep -q ends at the first match, and a converter still
        # writing into the closed pipe would end by SIGPIPE, which pipefail reports as a failure.)
        said=$("$assetproc" -outdir "$tmp/none" "$f" 2>&1)
        grep -q "No processor found" <<<"$said" || fail "$name is listed as not an input but converts"
        continue
    fi
    samples+=("$name")
done
[ ${#samples[@]} -gt 0 ] || fail "no samples in examples/"
mkdir -p "$tmp/samples" "$tmp/a" "$tmp/b/work/deeper"
for s in "${samples[@]}"; do cp "examples/$s" "$tmp/samples/"; done
printf '[LogTypes]\n' >"$tmp/b/work/deeper/VxLog.ini"
for t in GUI Pathfinding Script GFF Animation Combat CombatDebug Stats LayoutStreaming Warning; do
    printf '%s=1\n' "$t" >>"$tmp/b/work/deeper/VxLog.ini"
done
comma_locale=$(locale -a 2>/dev/null | grep -iE '^(de_DE|fr_FR|ru_RU)\.utf-?8$' | head -n 1)
b_locale=(LANG=C.UTF-8 LC_ALL=C.UTF-8)
[ -n "$comma_locale" ] && b_locale=(LANG=C.UTF-8 LC_ALL="$comma_locale")

# Same files, same bytes in two folders.
. tests/integration/compare_outputs.sh
compare() { compare_outputs "$1" "$2" "$3" "the two runs"; }

bout="$tmp/b/output é x"
for platform in pc x360 ps3; do
    (cd "$tmp/a" && env -u ASSETPROC_LOG MALLOC_PERTURB_=85 TZ=UTC LC_ALL=C LANG=C \
        "$assetproc" -outdir "out/$platform" -platform "$platform" mmdtogff -indir ../samples) >"$tmp/a.log" 2>&1 ||
        { cat "$tmp/a.log" >&2; fail "run A for $platform failed"; }
done
sleep 1.1
for platform in pc x360 ps3; do
    for ((i = ${#samples[@]} - 1; i >= 0; i--)); do
        s=${samples[$i]}
        before=$(find "$bout/$platform" -type f 2>/dev/null | wc -l)
        (cd "$tmp/b/work/deeper" && env ASSETPROC_LOG=stderr MALLOC_PERTURB_=170 TZ=Pacific/Chatham "${b_locale[@]}" \
            "$assetproc" -outdir "$bout/$platform" -platform "$platform" mmdtogff "../../../samples/$s") >"$tmp/b.log" 2>&1 ||
            { cat "$tmp/b.log" >&2; fail "run B of $s for $platform failed"; }
        after=$(find "$bout/$platform" -type f 2>/dev/null | wc -l)
        [ "$after" -gt "$before" ] || fail "$s wrote nothing for $platform"
    done
    compare "$tmp/a/out/$platform" "$bout/$platform" "$platform"
done

# Byte swapping of the finished files, under the same two sets of conditions.
(cd "$tmp/a" && env -u ASSETPROC_LOG MALLOC_PERTURB_=85 TZ=UTC LC_ALL=C \
    "$assetproc" -outdir swapped -platform x360 byteswapgff -indir out/pc) >"$tmp/a.log" 2>&1 ||
    { cat "$tmp/a.log" >&2; fail "byte swap A failed"; }
for f in "$bout/pc"/*; do
    (cd "$tmp/b/work/deeper" && env ASSETPROC_LOG=stderr MALLOC_PERTURB_=170 TZ=Pacific/Chatham "${b_locale[@]}" \
        "$assetproc" -outdir "$bout/swapped" -platform X360 byteswapgff "$f") >"$tmp/b.log" 2>&1 ||
        { cat "$tmp/b.log" >&2; fail "byte swap B of ${f##*/} failed"; }
done
compare "$tmp/a/swapped" "$bout/swapped" "byteswapgff"

if [ "$failures" -eq 0 ]; then
    echo "PASS determinism_test: ${#samples[@]} samples, 3 platforms and a byte swap, byte-identical under two sets of run conditions"
    exit 0
fi
echo "FAIL determinism_test: $failures check(s) failed"
exit 1
