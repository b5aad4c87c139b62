# Shared by run.sh and test.sh: installs what is missing, configures and builds.
set -euo pipefail

KORDANE_PACKAGES=(cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev libqhull-dev
                  libxxhash-dev nlohmann-json3-dev libssl-dev libcurl4-openssl-dev clang libclang-rt-14-dev python3 ninja-build)

# The Khronos glTF validator (npm) that the glTF tests run with node, kept in the work tree.
KORDANE_GLTF_VALIDATOR_VERSION=2.0.0-dev.3.10
KORDANE_TOOLS_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.tools"

# Only the tests need these: a WebDAV server for the HTTP cache test.
KORDANE_TEST_PACKAGES=(nginx-light)

kordane_install() {
    echo "Checking the Debian packages the build needs..." >&2
    kordane_install_packages "${KORDANE_PACKAGES[@]}"
}

# The viewers' tools of the glTF tests: node and npm (Debian's, unless a node is there already),
# the glTF validator into .tools/npm, and f3d with xvfb for the pictures. f3d is optional: where
# it cannot be installed the picture tests say so and skip.
kordane_install_gltf_tools() {
    if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
        kordane_install_packages nodejs npm
    fi
    local validator="$KORDANE_TOOLS_DIR/npm/node_modules/gltf-validator/package.json"
    if ! grep -q "\"version\": \"$KORDANE_GLTF_VALIDATOR_VERSION\"" "$validator" 2>/dev/null; then
        mkdir -p "$KORDANE_TOOLS_DIR/npm"
        echo "Installing gltf-validator $KORDANE_GLTF_VALIDATOR_VERSION into $KORDANE_TOOLS_DIR/npm" >&2
        npm install --prefix "$KORDANE_TOOLS_DIR/npm" --no-audit --no-fund --loglevel=error \
            "gltf-validator@$KORDANE_GLTF_VALIDATOR_VERSION" >&2
    fi
    kordane_install_packages xvfb xauth python3-pil || true
    kordane_install_packages f3d ||
        echo "f3d could not be installed: the glTF picture tests will be skipped" >&2
}

# kordane_install_packages PACKAGE...: installs those of the Debian packages that are missing.
kordane_install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}" >&2
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq >&2
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >&2
    fi
}

# kordane_build DIR [cmake options...]; KORDANE_TARGET=name builds one target only.
kordane_build() {
    local dir=$1
    shift
    mkdir -p "$dir"
    echo "Building ${KORDANE_TARGET:-everything} in $dir/ (a few minutes the first time; the log is $dir/build.log)..." >&2
    # Build output is kept in DIR/build.log and shown only when the build fails.
    if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" && cmake --build "$dir" -j"$(nproc)" ${KORDANE_TARGET:+--target "$KORDANE_TARGET"}; } >"$dir/build.log" 2>&1; then
        cat "$dir/build.log" >&2
        echo "Build failed in $dir" >&2
        return 1
    fi
}

# The Windows cross build (scripts/build-windows.sh): MinGW-w64 (posix threads), 64-bit Wine to
# run its tests, dpkg-dev for apt-get source, and a deb-src entry for the suites this machine
# already uses, so that Expat and Qhull are built from Debian's own sources.
KORDANE_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 dpkg-dev cmake)

kordane_install_windows_tools() {
    kordane_install_packages "${KORDANE_WINDOWS_PACKAGES[@]}"
    if ! apt-get source --print-uris -qq expat >/dev/null 2>&1; then
        kordane_add_deb_src
    fi
}

kordane_add_deb_src() {
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    local list=/etc/apt/sources.list.d/kordane-deb-src.sources
    echo "Adding deb-src entries for Debian's source packages ($list)" >&2
    local entries=""
    local f
    # deb822 files: each Debian stanza again, as deb-src.
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && [ "$f" != "$list" ] || continue
        grep -q 'debian' "$f" || continue
        entries+=$(awk 'BEGIN { RS = ""; ORS = "\n\n" } /URIs:[^\n]*debian/ && /Types:[^\n]*deb/ {
                       sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f")$'\n\n'
    done
    # One-line entries of sources.list.
    if [ -f /etc/apt/sources.list ]; then
        local line
        while read -r line; do
            local rest=${line#deb }
            local uri suite components
            read -r uri suite components <<<"$(sed 's/\[[^]]*\] *//' <<<"$rest")"
            entries+="Types: deb-src"$'\n'"URIs: $uri"$'\n'"Suites: $suite"$'\n'"Components: $components"$'\n\n'
        done < <(grep -E '^deb [^#]*debian' /etc/apt/sources.list || true)
    fi
    printf '%s' "$entries" | $sudo tee "$list" >/dev/null
    $sudo apt-get update -qq >&2
}
