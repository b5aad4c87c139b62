#!/usr/bin/env python3
"""GFF byte-swap benchmark.

Generates a large little-endian GFF file (gffswap_generate: seeded, byte-for-byte reproducible,
about 100 MB at scale 1, typed data of every common kind), then times, alternating in the same
run, a plain copy of the file (`cp`) and the whole `assetproc -platform x360 byteswapgff FILE`
process (read, convert every typed value to big-endian, write), and the way back to PC.
Prints the medians and the ratios to the copy, and checks that the way back gives the
original bytes.

usage: bench_gffswap.py [--build DIR] [--scale S] [--seed N] [--rounds R] [--work DIR]
"""
import argparse
import filecmp
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from benchlib import time_run  # noqa: E402


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(root, "build"))
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--seed", type=int, default=12345)
    ap.add_argument("--rounds", type=int, default=11)
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "kordane-bench-gffswap"))
    a = ap.parse_args()

    assetproc = os.path.join(a.build, "assetproc")
    generator = os.path.join(a.build, "bench", "gffswap", "gffswap_generate")
    for exe in (assetproc, generator):
        if not os.access(exe, os.X_OK):
            sys.exit("missing %s: build it first (cmake --build %s --target assetproc gffswap_generate)" % (exe, a.build))
    folder = os.path.join(a.work, "scale%g_seed%d" % (a.scale, a.seed))
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "bench.gff")
    if not os.path.exists(path):
        subprocess.run([generator, path + ".tmp", "--scale", str(a.scale), "--seed", str(a.seed)], check=True,
                       stdout=subprocess.DEVNULL)
        os.replace(path + ".tmp", path)
    size = os.path.getsize(path)
    copy_dir, big_dir, back_dir = (os.path.join(folder, d) for d in ("copy", "x360", "pc"))
    for d in (copy_dir, big_dir, back_dir):
        os.makedirs(d, exist_ok=True)
    big = os.path.join(big_dir, "bench.gff")
    copy_cmd = ["cp", path, os.path.join(copy_dir, "bench.gff")]
    to_big = [assetproc, "-platform", "x360", "-outdir", big_dir, "byteswapgff", path]
    to_pc = [assetproc, "-platform", "pc", "-outdir", back_dir, "byteswapgff", big]

    # Warm the page cache and every output file once, and check the round trip.
    for argv in (copy_cmd, to_big, to_pc):
        time_run(argv)
    if not filecmp.cmp(path, os.path.join(back_dir, "bench.gff"), shallow=False):
        sys.exit("the way back did not give the original bytes")

    runs = {"copy": ([], []), "to_big": ([], []), "to_pc": ([], [])}
    for _ in range(a.rounds):
        for name, argv in (("copy", copy_cmd), ("to_big", to_big), ("to_pc", to_pc)):
            w, c, _ = time_run(argv)
            runs[name][0].append(w)
            runs[name][1].append(c)
    med = {k: (statistics.median(v[0]), statistics.median(v[1]), min(v[0])) for k, v in runs.items()}
    print("input: %s (%.1f MB, scale %g, seed %d), %d rounds" % (path, size / 1e6, a.scale, a.seed, a.rounds))
    labels = {"copy": "cp (plain copy)", "to_big": "byteswapgff PC -> X360", "to_pc": "byteswapgff X360 -> PC"}
    for k in ("copy", "to_big", "to_pc"):
        w, c, mn = med[k]
        print("%-24s wall median %.3f s (min %.3f), CPU median %.3f s" % (labels[k], w, mn, c))
    for k in ("to_big", "to_pc"):
        print("ratio %s / copy: wall %.2fx (minimums %.2fx)"
              % (labels[k], med[k][0] / med["copy"][0], med[k][2] / med["copy"][2]))


if __name__ == "__main__":
    main()
