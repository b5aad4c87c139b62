#!/usr/bin/env python3
"""GFF byte-swap benchmark.

Generates two little-endian GFF files (gffswap_generate: seeded, byte-for-byte reproducible):
a MESH file of about 47 MB at scale 1 (`--mesh`: one large vertex buffer and 16-bit index
buffer, whose elements byteswapgff converts by the declarations) and a file of about 100 MB of
typed data of every common kind. For each it times, alternating in the same run:

- the yardstick, `gffswap_stream`: the file read, every 4-byte word reversed and written out
  through one 1 MiB buffer;
- the whole `assetproc -platform x360 byteswapgff FILE` process, and the way back to PC.

Prints medians of wall and CPU time and of peak resident memory, the ratios of wall time to the
yardstick and of peak memory to the file's size, and checks that the way back gives the original
bytes.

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


def generate(generator, path, scale, seed, mesh):
    if not os.path.exists(path):
        subprocess.run([generator, path + ".tmp", "--scale", str(scale), "--seed", str(seed)] +
                       (["--mesh"] if mesh else []), check=True, stdout=subprocess.DEVNULL)
        os.replace(path + ".tmp", path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(root, "build"))
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--seed", type=int, default=12345)
    ap.add_argument("--rounds", type=int, default=9)
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "kordane-bench-gffswap"))
    a = ap.parse_args()

    assetproc = os.path.join(a.build, "assetproc")
    generator = os.path.join(a.build, "bench", "gffswap", "gffswap_generate")
    stream = os.path.join(a.build, "bench", "gffswap", "gffswap_stream")
    for exe in (assetproc, generator, stream):
        if not os.access(exe, os.X_OK):
            sys.exit("missing %s: build it first (cmake --build %s --target assetproc gffswap_generate gffswap_stream)"
                     % (exe, a.build))
    folder = os.path.join(a.work, "scale%g_seed%d" % (a.scale, a.seed))
    for d in ("stream", "x360", "pc"):
        os.makedirs(os.path.join(folder, d), exist_ok=True)

    inputs = []  # (label, path)
    for label, name, mesh in (("MESH", "bench.msh", True), ("typed data", "bench.gff", False)):
        path = os.path.join(folder, name)
        generate(generator, path, a.scale, a.seed, mesh)
        inputs.append((label, path))

    # name -> argv; for each input its yardstick, the way to X360 and the way back.
    commands = []
    for label, path in inputs:
        name = os.path.basename(path)
        big = os.path.join(folder, "x360", name)
        commands.append(((label, "stream"), [stream, path, os.path.join(folder, "stream", name)]))
        commands.append(((label, "to_big"), [assetproc, "-platform", "x360", "-outdir", os.path.join(folder, "x360"),
                                             "byteswapgff", path]))
        commands.append(((label, "to_pc"), [assetproc, "-platform", "pc", "-outdir", os.path.join(folder, "pc"),
                                            "byteswapgff", big]))

    # Warm the page cache and every output file once, and check the round trips.
    for _, argv in commands:
        time_run(argv)
    for _, path in inputs:
        if not filecmp.cmp(path, os.path.join(folder, "pc", os.path.basename(path)), shallow=False):
            sys.exit("the way back did not give the original bytes of %s" % path)

    runs = {key: ([], [], []) for key, _ in commands}
    for _ in range(a.rounds):
        for key, argv in commands:
            w, c, peak = time_run(argv)
            runs[key][0].append(w)
            runs[key][1].append(c)
            runs[key][2].append(peak)
    print("%d rounds, medians; peak = resident memory at its highest" % a.rounds)
    labels = {"stream": "yardstick (1 MiB stream)", "to_big": "byteswapgff PC -> X360", "to_pc": "byteswapgff X360 -> PC"}
    for label, path in inputs:
        size = os.path.getsize(path)
        print("\n%s: %s (%.1f MB, scale %g, seed %d)" % (label, path, size / 1e6, a.scale, a.seed))
        med = {}
        for step in ("stream", "to_big", "to_pc"):
            walls, cpus, peaks = runs[(label, step)]
            med[step] = (statistics.median(walls), statistics.median(cpus), statistics.median(peaks), min(walls))
            w, c, p, mn = med[step]
            print("  %-26s wall %.3f s (min %.3f), CPU %.3f s, peak %.1f MiB = %.2fx the file"
                  % (labels[step], w, mn, c, p / 2**20, p / size))
        for step in ("to_big", "to_pc"):
            print("  ratio %s / yardstick: wall %.2fx (minimums %.2fx), CPU %.2fx"
                  % (labels[step], med[step][0] / med["stream"][0], med[step][3] / med["stream"][3],
                     med[step][1] / med["stream"][1]))


if __name__ == "__main__":
    main()
