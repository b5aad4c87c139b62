#!/usr/bin/env bash
# windows_identity_test.sh LINUX_BUILD WINDOWS_BUILD: the Windows converter (assetproc.exe, run
# under Wine) writes exactly the bytes of the Linux one. Every sample of examples/ is converted for
# pc, x360 and ps3 by both, the Windows one with a Windows-style command line (backslashes,
# -indir), and the finished pc files are byte-swapped to x360 and ps3 and back to pc by both;
# the two sets of outputs must be the same files with the same bytes. The Windows run's console
# text is compared too (the same lines, but for the output folder's separators). Prints PASS or
# FAIL on its last line; exit code 0 only on PASS.
set -uo pipefail
cd "$(dirname "$0")/../.."
linux=$(cd "${1:-build}" && pwd)
windows=$(cd "${2:-build-windows}" && pwd)
wine_run=$PWD/scripts/wine-run.sh
prefix=$windows/wine-prefix
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "windows_identity: $*" >&2; failures=$((failures + 1)); }
winexe() { "$wine_run" "$prefix" "$windows/$1" "${@:2}"; }

mkdir -p "$tmp/linux" "$tmp/windows"
cp -r examples "$tmp/linux/examples"
cp -r examples "$tmp/windows/examples"
# Numbers in every form the readers meet, beside the samples: the forms the C library reads for
# the converter (infinities, NaN, hexadecimal, a leading '+', a lone sign, overflow, denormals)
# must give the same floats on both systems.
numbers='0.1 -0.0 -.25E-2 3. +4 - -- 1-2 .. 0x1A 0X1p-3 inf -Infinity nan NAN(123) 1e999 -1e-999 1e-310
      12345678901234567890123 0.30000000000000004 3.4028235e38 1.17549435e-38 7e-46 1,5 x a1 e 1e 1e+ 0x'
for d in linux windows; do
    cat >"$tmp/$d/examples/numbers.ani.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<Animation Name="numbers.ani" Length="1">
  <AnimationNode ExportName="n_pos" SourceType="KeyFrame" Target="Vector" Elements="3">
    <KeyFrame>$numbers</KeyFrame>
  </AnimationNode>
  <AnimationNode ExportName="GOB_GobTranslation" SourceType="KeyFrame" Target="Vector" Elements="3">
    <KeyFrame>$numbers</KeyFrame>
  </AnimationNode>
</Animation>
XML
done

# Same files, same bytes in two folders.
. tests/integration/compare_outputs.sh
compare() { compare_outputs "$1" "$2" "$3" "the two systems"; }

for platform in pc x360 ps3; do
    (cd "$tmp/linux" && "$linux/assetproc" -outdir "out/$platform" -platform "$platform" mmdtogff \
        -indir examples >"$tmp/linux.$platform.out" 2>"$tmp/linux.$platform.err")
    lrc=$?
    (cd "$tmp/windows" && winexe assetproc.exe -outdir "out\\$platform" -platform "$platform" mmdtogff \
        -indir examples >"$tmp/windows.$platform.out" 2>"$tmp/windows.$platform.err")
    wrc=$?
    [ "$lrc" = "$wrc" ] || fail "$platform: exit code $wrc on Windows, $lrc on Linux"
    compare "$tmp/linux/out/$platform" "$tmp/windows/out/$platform" "$platform"
    # The console: the same bytes once the output folder is written the same way (line feeds only).
    sed "s|out\\\\$platform/|out/$platform/|g" "$tmp/windows.$platform.out" >"$tmp/windows.$platform.out.n"
    cmp -s "$tmp/linux.$platform.out" "$tmp/windows.$platform.out.n" ||
        { diff "$tmp/linux.$platform.out" "$tmp/windows.$platform.out.n" >&2; fail "$platform: standard output differs"; }
    cmp -s "$tmp/linux.$platform.err" "$tmp/windows.$platform.err" ||
        { diff "$tmp/linux.$platform.err" "$tmp/windows.$platform.err" >&2; fail "$platform: standard error differs"; }
done

# -jobs 2: worker processes (the program started again) write the same files.
(cd "$tmp/windows" && winexe assetproc.exe -outdir 'jobs\x360' -platform x360 -jobs 2 -keepgoing mmdtogff \
    -indir examples >/dev/null 2>"$tmp/jobs.err") || { cat "$tmp/jobs.err" >&2; fail "the run with -jobs 2 failed"; }
compare "$tmp/linux/out/x360" "$tmp/windows/jobs/x360" "x360 with -jobs 2"

# Byte-swapping the finished pc files, to each console and back.
for system in linux windows; do
    for platform in x360 ps3; do
        if [ "$system" = linux ]; then
            (cd "$tmp/linux" && "$linux/assetproc" -outdir "swap/$platform" -platform "$platform" byteswapgff \
                -indir out/pc >/dev/null 2>&1) || fail "linux: byte-swap to $platform failed"
            (cd "$tmp/linux" && "$linux/assetproc" -outdir "back/$platform" -platform pc byteswapgff \
                -indir "swap/$platform" >/dev/null 2>&1) || fail "linux: byte-swap back from $platform failed"
        else
            (cd "$tmp/windows" && winexe assetproc.exe -outdir "swap\\$platform" -platform "$platform" byteswapgff \
                -indir 'out\pc' >/dev/null 2>&1) || fail "windows: byte-swap to $platform failed"
            (cd "$tmp/windows" && winexe assetproc.exe -outdir "back\\$platform" -platform pc byteswapgff \
                -indir "swap\\$platform" >/dev/null 2>&1) || fail "windows: byte-swap back from $platform failed"
        fi
    done
done
for platform in x360 ps3; do
    compare "$tmp/linux/swap/$platform" "$tmp/windows/swap/$platform" "byte-swap to $platform"
    compare "$tmp/linux/back/$platform" "$tmp/windows/back/$platform" "byte-swap back from $platform"
    compare "$tmp/linux/out/pc" "$tmp/windows/back/$platform" "pc -> $platform -> pc on Windows"
done

# The conversion cache on Windows: a cold run stores every conversion in a cache folder (given
# with backslashes), a warm run into a fresh folder takes them from it; both give the same bytes.
for round in cold warm; do
    (cd "$tmp/windows" && winexe assetproc.exe -outdir "cached\\$round" -platform x360 mmdtogff \
        -cache 'cache\store' -report "$round.json" -indir examples >"$tmp/cache.$round.out" 2>&1) ||
        { cat "$tmp/cache.$round.out" >&2; fail "the $round run with a cache failed"; }
    compare "$tmp/linux/out/x360" "$tmp/windows/cached/$round" "x360 with a $round cache"
done
[ -n "$(find "$tmp/windows/cache" -type f 2>/dev/null)" ] || fail "the cache folder holds nothing"
grep -q '"cache": *"hit"' "$tmp/windows/warm.json" || fail "the warm run took nothing from the cache"
if grep -q '"cache": *"hit"' "$tmp/windows/cold.json"; then fail "the cold run found a cache entry"; fi

# gffdump.exe prints the same JSON as gffdump.
for f in "$tmp"/linux/out/x360/*; do
    name=${f##*/}
    (cd "$tmp/linux/out/x360" && "$linux/tools/gffdump/gffdump" --names "$name" >"$tmp/dump.linux" 2>"$tmp/dump.linux.err")
    (cd "$tmp/linux/out/x360" && winexe tools/gffdump/gffdump.exe --names "$name" >"$tmp/dump.windows" 2>"$tmp/dump.windows.err")
    if ! cmp -s "$tmp/dump.linux" "$tmp/dump.windows"; then
        diff "$tmp/dump.linux" "$tmp/dump.windows" | head -n 20 >&2
        cat "$tmp/dump.windows.err" >&2
        fail "gffdump --names $name differs"
    fi
done

if [ "$failures" -eq 0 ]; then echo "windows_identity_test: PASS"; exit 0; fi
echo "windows_identity_test: FAIL ($failures)"
exit 1
