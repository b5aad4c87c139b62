#!/usr/bin/env bash
# build-windows.sh [BUILD_DIR]: cross-builds the Windows x64 converter (assetproc.exe,
# gffdump.exe and the tests) with Debian's MinGW-w64 into BUILD_DIR (default build-windows/).
# Expat (UTF-16 in 16-bit units, as Debian's libexpatw; wchar_t is the same width on Windows) and Qhull are built for Windows from Debian's own source packages and
# GoogleTest from /usr/src/googletest, into BUILD_DIR/deps/ once: a second run reuses them.
# Installs what is missing (MinGW-w64, wine64, a deb-src entry for the machine's own suites).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
kordane_install_windows_tools

build=${1:-build-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)
deps=$build/deps
prefix=$deps/prefix
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
mkdir -p "$deps/src" "$prefix/include" "$prefix/lib"

# deps_step NAME COMMAND...: runs a dependency's build once (a stamp file records that it was
# done), with its output in deps/NAME.log, shown only when it fails.
deps_step() {
    local name=$1
    shift
    [ -f "$deps/$name.done" ] && return 0
    echo "Building $name for Windows (the log is $deps/$name.log)..." >&2
    local rc=0
    set +e
    (set -e; "$@") >"$deps/$name.log" 2>&1
    rc=$?
    set -e
    if [ "$rc" -ne 0 ]; then
        tail -n 60 "$deps/$name.log" >&2
        echo "Building $name for Windows failed" >&2
        return 1
    fi
    touch "$deps/$name.done"
}

# The unpacked Debian source package NAME in deps/src/ (apt-get source, Debian's patches applied).
source_dir() {
    find "$deps/src/$1" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

fetch_source() {
    local name=$1
    rm -rf "$deps/src/$name"
    mkdir -p "$deps/src/$name"
    # The suite's versions, newest first: a mirror may lack the newest security update's files.
    local version
    for version in $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -r -V | uniq); do
        if (cd "$deps/src/$name" && apt-get source -qq "$name=$version"); then
            [ -n "$(source_dir "$name")" ] && return 0
        fi
        rm -rf "${deps:?}/src/$name"/*
    done
    echo "apt-get source $name failed for every version" >&2
    return 1
}

cross_cmake() {
    cmake -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
}

build_expat() {
    fetch_source expat
    local src
    src=$(source_dir expat)
    # Debian's source tree holds the library in expat/ (upstream's repository layout) or at its top.
    [ -f "$src/CMakeLists.txt" ] || src=$src/expat
    # Debian's security patches test "#if XML_DTD == 1", as the autotools configuration defines
    # it; upstream's CMake configuration defines the macro empty.
    sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/; s/^#cmakedefine XML_NS$/#cmakedefine XML_NS 1/' \
        "$src/expat_config.h.cmake"
    cross_cmake -S "$src" -B "$deps/expat-build" -DEXPAT_CHAR_TYPE=ushort -DEXPAT_SHARED_LIBS=OFF \
        -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
        -DEXPAT_BUILD_PKGCONFIG=OFF
    cmake --build "$deps/expat-build" -j2
    cmake --install "$deps/expat-build"
    mkdir -p "$prefix/share/licenses/expat"
    cp "$src/COPYING" "$prefix/share/licenses/expat/COPYING"
}

build_qhull() {
    fetch_source qhull
    local src
    src=$(source_dir qhull)
    # The reentrant library only, static.
    cross_cmake -S "$src" -B "$deps/qhull-build"
    cmake --build "$deps/qhull-build" -j2 --target qhullstatic_r
    mkdir -p "$prefix/include/libqhull_r" "$prefix/share/licenses/qhull"
    cp "$src"/src/libqhull_r/*.h "$prefix/include/libqhull_r/"
    cp "$(find "$deps/qhull-build" -name 'libqhullstatic_r*.a' | head -n 1)" "$prefix/lib/libqhullstatic_r.a"
    cp "$src/COPYING.txt" "$prefix/share/licenses/qhull/COPYING.txt"
}

build_googletest() {
    cross_cmake -S /usr/src/googletest -B "$deps/googletest-build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    cmake --build "$deps/googletest-build" -j2
    cmake --install "$deps/googletest-build"
}

# Header-only packages, taken from Debian's headers: nlohmann-json (with its CMake package, whose
# paths are relative) and libcurl's headers (the library itself is loaded at run time, when an
# HTTP cache is used, as on Linux).
copy_headers() {
    rm -rf "$prefix/include/nlohmann" "$prefix/share/cmake/nlohmann_json" "$prefix/include/curl"
    mkdir -p "$prefix/share/cmake"
    cp -r /usr/include/nlohmann "$prefix/include/nlohmann"
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/nlohmann_json"
    cp -r "$(dirname "$(find /usr/include -name curl.h -path '*curl/curl.h' | head -n 1)")" "$prefix/include/curl"
    mkdir -p "$prefix/share/licenses/nlohmann-json" "$prefix/share/licenses/googletest"
    cp /usr/share/doc/nlohmann-json3-dev/copyright "$prefix/share/licenses/nlohmann-json/copyright"
    cp /usr/src/googletest/LICENSE "$prefix/share/licenses/googletest/LICENSE" 2>/dev/null ||
        cp /usr/share/doc/googletest/copyright "$prefix/share/licenses/googletest/copyright"
}

deps_step expat build_expat
deps_step qhull build_qhull
deps_step googletest build_googletest
deps_step headers copy_headers

# xxHash (the GFF writer's string hash), header-only, from Debian's header.
copy_xxhash() {
    cp /usr/include/xxhash.h "$prefix/include/xxhash.h"
    mkdir -p "$prefix/share/licenses/xxhash"
    cp /usr/share/doc/libxxhash-dev/copyright "$prefix/share/licenses/xxhash/copyright"
}
deps_step xxhash copy_xxhash

echo "Building the Windows converter in $build/ (the log is $build/build.log)..." >&2
if ! cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DKORDANE_WINDOWS_DEPS="$prefix" -DKORDANE_TESTS="${KORDANE_WINDOWS_TESTS:-ON}" >"$build/build.log" 2>&1; then
    tail -n 80 "$build/build.log" >&2
    echo "Configuring failed in $build" >&2
    exit 1
fi
# The programs and the test programs the Windows build has (not the benchmarks: they time Linux
# runs); KORDANE_WINDOWS_TESTS=OFF builds the programs only.
targets=(assetproc gffdump assetproc-cache)
cmake --build "$build" --target help >"$build/targets.txt" 2>&1 || true
for m in platform base gff xml geometry physics processors cache driver; do
    if grep -q "^\.\.\. test_$m\$" "$build/targets.txt"; then targets+=("test_$m"); fi
done
if ! cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >>"$build/build.log" 2>&1; then
    tail -n 80 "$build/build.log" >&2
    echo "Build failed in $build" >&2
    exit 1
fi
echo "Windows build ready: $build/assetproc.exe, $build/tools/gffdump/gffdump.exe" >&2

# The zip for users: the two programs, the README and the licences of what is linked into them
# (Expat, Qhull, nlohmann-json, the MinGW-w64 runtime and GCC's C++ runtime, all linked statically).
version=$(sed -n 's/^project(Kordane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
package=assetproc-$version-win64
stage=$build/package/$package
rm -rf "$build/package"
mkdir -p "$stage/licenses"
cp "$build/assetproc.exe" "$build/tools/gffdump/gffdump.exe" README.md "$stage/"
cp -r "$prefix/share/licenses/expat" "$prefix/share/licenses/qhull" "$prefix/share/licenses/nlohmann-json" "$stage/licenses/"
mkdir -p "$stage/licenses/mingw-w64-runtime" "$stage/licenses/gcc-runtime"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licenses/mingw-w64-runtime/copyright"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/gcc-runtime/copyright"
(cd "$build/package" && cmake -E tar cf "$build/$package.zip" --format=zip "$package")
echo "Windows zip: $build/$package.zip" >&2
