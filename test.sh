#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; non-zero exit when anything fails.
cd "$(dirname "$0")"
. scripts/common.sh
kordane_install
kordane_install_packages "${KORDANE_TEST_PACKAGES[@]}"
kordane_install_gltf_tools
kordane_build build -DKORDANE_TESTS=ON -DKORDANE_SANITIZE=OFF
(cd build && ctest --output-on-failure -j"$(nproc)")
# The routes around the converter, with the plain build: the output names that the CMake package
# and the Slurm script predict, the installed CMake package in a consuming project (Ninja),
# byte-identical outputs under different run conditions, and the Slurm script on a one-node
# cluster started for the test. Each prints PASS or FAIL; all run, and any failure fails test.sh.
integration=0
for t in output_names_test consumer_test determinism_test slurm_test; do
    tests/integration/$t.sh build || integration=1
done
[ "$integration" -eq 0 ] || { echo "Integration tests failed" >&2; exit 1; }
# The Windows build (MinGW-w64; its dependencies are kept in build-windows/deps/ for the next
# run): the examples converted and byte-swapped under Wine give the Linux build's bytes, and the
# unit and conversion tests pass under Wine. Excluded there, each for a difference of the systems
# that the README names: death-test and log-line patterns (GoogleTest's Windows regular
# expressions have no brackets), abort()'s exit code 3, outputs whose names differ in letter case
# only (one file on Windows), system error texts, and three tests whose reference is the C
# library's strtod, which in MinGW-w64 reads a lone sign ("-", no number) as -0.0, not 0.0 (the
# converter reads it as 0.0 on both systems: the identity test covers such texts); and a gffdump
# test that limits memory with the Linux shell's ulimit.
scripts/build-windows.sh build-windows
tests/integration/windows_identity_test.sh build build-windows || integration=1
windows_excluded='^(Assertion\.LogLineNamesSizeAndIndex|Assertion\.BeforeUtilitiesGoesToStandardErrorAndAborts|MemoryStreamsDeathTest\.MisuseAsserts|ByteSwapProcessor\.MeshBuffers|Ani\.NameCheckAndFailures|VxString\.FloatConversionAgreesWithStrtodOnRandomText|Ani\.KeyTextIsOneTextWhateverThePieces|Ani\.KeyTextReadsEveryTokenAsStrtodDoes|GffDump\.LargeFilesStreamAndMemoryRunsOutCleanly)$'
(cd build-windows && ctest --output-on-failure -j"$(nproc)" -E "$windows_excluded") || integration=1
[ "$integration" -eq 0 ] || { echo "Windows tests failed" >&2; exit 1; }
# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
kordane_build build-asan -DKORDANE_TESTS=ON -DKORDANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$(nproc)")
# The libFuzzer targets of fuzz/ (clang, with both sanitizers), each for a bounded run over a
# scratch copy of its seed corpus fuzz/corpus/<target>/: under a minute in all. A crash, a hang
# or running out of memory fails; the input is kept in build-fuzz/artifacts/.
mkdir -p build-fuzz/artifacts
if ! { cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
           -DCMAKE_CXX_COMPILER=clang++ -DKORDANE_FUZZ=ON -DKORDANE_TESTS=OFF &&
       cmake --build build-fuzz -j"$(nproc)" --target fuzz; } >build-fuzz/build.log 2>&1; then
    cat build-fuzz/build.log >&2
    echo "Build failed in build-fuzz" >&2
    exit 1
fi
fuzz_targets=()
for t in build-fuzz/fuzz/*_fuzz; do
    [ -f "$t" ] && [ -x "$t" ] && fuzz_targets+=("$t")
done
if [ ${#fuzz_targets[@]} -gt 0 ]; then
    fuzz_seconds=$(( 50 / ${#fuzz_targets[@]} ))
    for t in "${fuzz_targets[@]}"; do
        name=$(basename "$t")
        scratch=$(mktemp -d)
        corpus=()
        [ -d "fuzz/corpus/$name" ] && corpus=("fuzz/corpus/$name")
        if ! "$t" -max_total_time="$fuzz_seconds" -runs=2000000 -timeout=10 -rss_limit_mb=2048 \
                -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$name-" \
                "$scratch" "${corpus[@]}" >"build-fuzz/$name.log" 2>&1; then
            tail -n 60 "build-fuzz/$name.log" >&2
            rm -rf "$scratch"
            echo "Fuzz target $name failed; see build-fuzz/$name.log and build-fuzz/artifacts/" >&2
            exit 1
        fi
        rm -rf "$scratch"
        echo "$name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "build-fuzz/$name.log")" >&2
    done
fi
