#!/usr/bin/env bash
# The CMake package as a consuming project sees it: installs the converter from BUILD (default
# build/), moves the installed tree elsewhere (the package must be relocatable), configures
# tests/consumer with Ninja over a copy of examples/ and checks that
#  - a parallel build converts every export, byte-identical to a serial `assetproc -indir` run;
#  - a second build does nothing; touching one export reconverts that export only (and the
#    byte-swap steps fed by its outputs); a newer converter reconverts everything;
#  - a failing conversion fails its step with the converter's message, leaves none of its
#    outputs, and fails again on the next build until the input is mended;
#  - with Make too, every conversion runs once, also when another target uses its outputs;
#  - a file no conversion takes stops the configuration, naming the file.
# Prints PASS or FAIL on its last line; exit code 0 only on PASS.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$(cd "${1:-build}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "consumer: $*" >&2; failures=$((failures + 1)); }
finish() {
    if [ "$failures" -eq 0 ]; then echo "PASS consumer_test: CMake package, parallel and incremental conversion"; exit 0; fi
    echo "FAIL consumer_test: $failures check(s) failed"; exit 1
}
# Lines of a Ninja log that announce a conversion step ("[2/9] Converting walk.ani.xml for x360").
steps() { grep -o 'Converting .* for [a-z0-9]*$' "$1" | sort; }

if ! cmake --install "$build" --prefix "$tmp/install" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log" >&2; fail "cmake --install failed"; finish
fi
mv "$tmp/install" "$tmp/prefix"
prefix=$tmp/prefix
for f in bin/assetproc bin/gffdump lib/cmake/AssetProc/AssetProcConfig.cmake \
         lib/cmake/AssetProc/AssetProcConfigVersion.cmake lib/cmake/AssetProc/AssetProcTargets.cmake; do
    [ -f "$prefix/$f" ] || fail "the installed tree lacks $f"
done
if grep -rlF -e "$build" -e "$root" -e "$tmp/install" "$prefix/lib/cmake" >"$tmp/absolute" 2>/dev/null; then
    fail "the package names folders of the build machine: $(tr '\n' ' ' <"$tmp/absolute")"
fi

mkdir -p "$tmp/exports"
cp examples/* "$tmp/exports/"
# The reference: one serial run of the installed converter over the same folder.
if ! "$prefix/bin/assetproc" -outdir "$tmp/ref" -platform x360 mmdtogff -indir "$tmp/exports" >"$tmp/ref.log" 2>&1; then
    cat "$tmp/ref.log" >&2; fail "the reference run failed"; finish
fi

b=$tmp/b
if ! cmake -S tests/consumer -B "$b" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DEXPORTS_DIR="$tmp/exports" \
        >"$tmp/configure.log" 2>&1; then
    cat "$tmp/configure.log" >&2; fail "configuring the consumer failed"; finish
fi
inputs=$(find "$tmp/exports" -maxdepth 1 -type f ! -name readme.txt | wc -l)

# 1. Parallel build: every export converted, the same bytes as the serial run.
if ! ninja -C "$b" -j2 >"$tmp/build1.log" 2>&1; then
    cat "$tmp/build1.log" >&2; fail "the first build failed"; finish
fi
[ "$(steps "$tmp/build1.log" | grep -c ' for x360$')" -eq "$inputs" ] ||
    fail "the first build ran $(steps "$tmp/build1.log" | grep -c ' for x360$') conversions for $inputs exports"
(cd "$tmp/ref" && find . -type f | sort) >"$tmp/ref.list"
(cd "$b/content" && find . -type f | sort) >"$tmp/content.list"
diff "$tmp/ref.list" "$tmp/content.list" >&2 || fail "the build wrote other files than the serial run"
while read -r f; do
    cmp -s "$tmp/ref/$f" "$b/content/$f" || fail "$f differs from the serial run"
done <"$tmp/ref.list"
[ "$(find "$b/content_pc" -type f | wc -l)" -eq "$(wc -l <"$tmp/ref.list")" ] || fail "byte-swap steps missing"
# The warnings of steps that succeed are in the build's output, as a compiler's are.
grep -qF "lamp_post.mmh.xml:22: warning: Unknown node name [IrradianceMap]" "$tmp/build1.log" ||
    fail "a succeeding step's warning is missing from the build output"

# 1b. With CACHE: every step stores its outputs; a clean rebuild takes them from the cache.
cb=$tmp/cached
if ! { cmake -S tests/consumer -B "$cb" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DEXPORTS_DIR="$tmp/exports" \
             -DCONTENT_CACHE="$tmp/cache" && ninja -C "$cb" -j2 level1_content; } >"$tmp/cached1.log" 2>&1; then
    cat "$tmp/cached1.log" >&2; fail "the build with a cache failed"
fi
[ "$(find "$tmp/cache/ac" -type f 2>/dev/null | wc -l)" -eq "$inputs" ] || fail "the cache holds no entry per export"
ninja -C "$cb" -t clean >/dev/null 2>&1
ASSETPROC_LOG= ninja -C "$cb" -j2 level1_content >"$tmp/cached2.log" 2>&1 || fail "the rebuild from the cache failed"
while read -r f; do
    cmp -s "$tmp/ref/$f" "$cb/content/$f" || fail "$f from the cache differs from the serial run"
done <"$tmp/ref.list"

# 2. Nothing changed: nothing to do.
ninja -C "$b" -j2 >"$tmp/build2.log" 2>&1 || fail "the second build failed"
grep -q 'ninja: no work to do' "$tmp/build2.log" || { cat "$tmp/build2.log" >&2; fail "the second build was not empty"; }

# 3. One export touched: that export only, and the byte swaps of its outputs.
touched=$(find "$tmp/exports" -maxdepth 1 -type f -name '*.ani.xml' | sort | head -n 1)
[ -n "$touched" ] || touched=$(find "$tmp/exports" -maxdepth 1 -type f ! -name readme.txt | sort | head -n 1)
name=$(basename "$touched")
sleep 0.01; touch "$touched"
ninja -C "$b" -j2 >"$tmp/build3.log" 2>&1 || fail "the build after touching $name failed"
if [ "$(steps "$tmp/build3.log" | grep ' for x360$')" != "Converting $name for x360" ]; then
    steps "$tmp/build3.log" >&2; fail "touching $name reconverted other exports"
fi
stem=${name%.ani.xml}
if [ "$name" != "$stem" ] && [ "$(steps "$tmp/build3.log" | grep ' for pc$' | tr '\n' '|')" != "Converting $stem.ani for pc|Converting $stem.gad for pc|" ]; then
    steps "$tmp/build3.log" >&2; fail "touching $name did not byte-swap exactly its two outputs"
fi

# 4. A new converter: everything again.
touch "$prefix/bin/assetproc"
ninja -C "$b" -j2 >"$tmp/build4.log" 2>&1 || fail "the build after a new converter failed"
[ "$(steps "$tmp/build4.log" | grep -c ' for x360$')" -eq "$inputs" ] || fail "a new converter did not reconvert every export"

# 5. A failing conversion: message, no outputs, still out of date; then mended.
broken=$(find "$tmp/exports" -maxdepth 1 -type f -name '*.evt' | sort | head -n 1)
if [ -z "$broken" ]; then
    fail "examples/ has no .evt file to break"
else
    bname=$(basename "$broken")
    cp "$broken" "$tmp/good.evt"
    printf '<Events>\n<Evnt/></Events>\n' >"$broken"
    for attempt in 1 2; do
        if ninja -C "$b" -j2 >"$tmp/build5.log" 2>&1; then
            fail "build $attempt with a broken $bname succeeded"
        fi
        grep -qF "Failed to process file [$broken]" "$tmp/build5.log" || fail "build $attempt: no converter message for $bname"
        grep -qF "Unrecognized tag [Evnt] at line 2" "$tmp/build5.log" || fail "build $attempt: the log's reason is missing"
        [ ! -e "$b/content/$bname" ] || fail "build $attempt left content/$bname behind"
    done
    cp "$tmp/good.evt" "$broken"
    ninja -C "$b" -j2 >"$tmp/build6.log" 2>&1 || fail "the build after mending $bname failed"
    cmp -s "$tmp/ref/$bname" "$b/content/$bname" || fail "$bname differs after mending"
fi

# 6. Make: every step once, also those whose outputs feed the byte-swap target (the Makefile
#    generators copy a step into every target that uses its outputs unless the targets are ordered).
m=$tmp/make
if ! { cmake -S tests/consumer -B "$m" -G "Unix Makefiles" -DCMAKE_PREFIX_PATH="$prefix" -DEXPORTS_DIR="$tmp/exports" &&
       make -C "$m" -j2; } >"$tmp/make1.log" 2>&1; then
    cat "$tmp/make1.log" >&2; fail "the Make build failed"
fi
[ "$(steps "$tmp/make1.log" | grep -c ' for x360$')" -eq "$inputs" ] ||
    { steps "$tmp/make1.log" >&2; fail "the Make build did not run every conversion exactly once"; }
while read -r f; do
    cmp -s "$tmp/ref/$f" "$m/content/$f" || fail "$f of the Make build differs from the serial run"
done <"$tmp/ref.list"
sleep 0.01; touch "$touched"
make -C "$m" -j2 >"$tmp/make2.log" 2>&1 || fail "the Make build after touching $name failed"
[ "$(steps "$tmp/make2.log" | grep ' for x360$')" = "Converting $name for x360" ] ||
    { steps "$tmp/make2.log" >&2; fail "Make: touching $name did not reconvert it exactly once"; }

# 7. A file that no conversion takes is a configuration error naming it.
if cmake -S tests/consumer -B "$tmp/b2" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DEXPORTS_DIR="$tmp/exports" \
        -DNOT_EXPORTS=none >"$tmp/configure2.log" 2>&1; then
    fail "readme.txt as an input was accepted"
fi
# CMake wraps the lines of its error messages.
tr -s ' \n' '  ' <"$tmp/configure2.log" | grep -qF "no conversion takes $tmp/exports/readme.txt" ||
    { cat "$tmp/configure2.log" >&2; fail "the configuration error does not name readme.txt"; }
finish
