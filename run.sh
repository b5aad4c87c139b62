#!/usr/bin/env bash
# Installs what is missing, builds Release into build/ and runs assetproc with the arguments.
# With no arguments it converts every file of examples/ into out/ for "PC  ".
cd "$(dirname "$0")"
. scripts/common.sh
kordane_install
KORDANE_TARGET=assetproc kordane_build build -DKORDANE_TESTS=ON
echo "Built build/assetproc." >&2
if [ $# -eq 0 ]; then
    echo "Converting examples/ into out/:" >&2
    status=0
    ./build/assetproc -outdir out -platform pc mmdtogff -indir examples || status=$?
    exit $status
fi
exec ./build/assetproc "$@"
