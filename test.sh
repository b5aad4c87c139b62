#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; non-zero exit when anything fails.
cd "$(dirname "$0")"
. scripts/common.sh
kordane_install
kordane_build build -DKORDANE_TESTS=ON -DKORDANE_SANITIZE=OFF
(cd build && ctest --output-on-failure -j"$(nproc)")
# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
kordane_build build-asan -DKORDANE_TESTS=ON -DKORDANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$(nproc)")
