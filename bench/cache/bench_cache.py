#!/usr/bin/env python3
"""The conversion cache: what a hit saves.

Three measurements, each a ratio in one run (medians of --rounds alternating rounds):
  1. a warm-cache run over the samples of examples/ copied --copies times (an animation's name
     patched to its new file name) against a cold run (empty cache) of the same inputs;
  2. a hit on one large mesh export (--mesh-mb MB, made by this script: a grid with positions,
     normals, texture coordinates and 32-bit indices) against its conversion without a cache;
  3. the key's cost per input: `-plan` over the copies (every input read and hashed, the cache
     asked) divided by the number of inputs, against a run that converts nothing (-plan without a
     cache: names only).

usage: bench_cache.py [--build DIR] [--rounds R] [--copies N] [--mesh-mb MB]
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from benchlib import time_run  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "routes"))
from bench_routes import copy_samples  # noqa: E402  (renamed copies, animation names patched)

ROOT = os.path.dirname(os.path.dirname(HERE))


def write_mesh(path, megabytes):
    """A grid mesh export of about `megabytes` MB: one group, FLOAT4 positions, FLOAT3 normals,
    FLOAT2 texture coordinates, 32-bit triangle indices."""
    side = int((megabytes * 1e6 / 90) ** 0.5)  # about 90 bytes of text per vertex and its two triangles
    n = side * side
    with open(path, "w", newline="\n") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<MODELMESHDATA Name="grid" Version="1">\n')
        f.write('  <MESHGROUP Name="grid">\n')
        f.write('    <DATA Semantic="POSITION" Type="FLOAT4" ElementCount="%d">\n' % n)
        for y in range(side):
            f.write("".join("%.4f %.4f %.4f 1\n" % (x * 0.25, (x * 7 + y * 3) % 11 * 0.01, y * 0.25) for x in range(side)))
        f.write('    </DATA>\n    <DATA Semantic="NORMAL" Type="FLOAT3" ElementCount="%d">\n' % n)
        f.write("0 1 0\n" * n)
        f.write('    </DATA>\n    <DATA Semantic="TEXCOORD" Type="FLOAT2" ElementCount="%d">\n' % n)
        for y in range(side):
            f.write("".join("%.5f %.5f\n" % (x / side, y / side) for x in range(side)))
        tris = (side - 1) * (side - 1) * 2
        f.write('    </DATA>\n    <DATA Semantic="Indices" IndexType="Index32" IndexCount="%d" PrimitiveType="TRIANGLES">\n' % (tris * 3))
        for y in range(side - 1):
            row = []
            for x in range(side - 1):
                a = y * side + x
                row.append("%d %d %d %d %d %d\n" % (a, a + side, a + 1, a + 1, a + side, a + side + 1))
            f.write("".join(row))
        f.write("    </DATA>\n  </MESHGROUP>\n</MODELMESHDATA>\n")


def med(runs, i=0):
    return statistics.median(r[i] for r in runs)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--copies", type=int, default=1000)
    ap.add_argument("--mesh-mb", type=int, default=100)
    a = ap.parse_args()
    assetproc = os.path.join(a.build, "assetproc")
    if not os.access(assetproc, os.X_OK):
        sys.exit("missing %s (build it first)" % assetproc)
    work = tempfile.mkdtemp(prefix="kordane-bench-cache-")
    try:
        inputs = os.path.join(work, "in")
        copy_samples(inputs, a.copies)
        count = len(os.listdir(inputs))
        cache, out = os.path.join(work, "cache"), os.path.join(work, "out")

        def run(cached, warm):
            shutil.rmtree(out, ignore_errors=True)
            if not warm:
                shutil.rmtree(cache, ignore_errors=True)
            args = [assetproc, "-outdir", out, "-quiet", "mmdtogff", "-indir", inputs]
            if cached:
                args[1:1] = ["-cache", cache]
            return time_run(args)

        cold, warm = [], []
        for _ in range(a.rounds):
            cold.append(run(True, False))
            warm.append(run(True, True))
        print("%d inputs (the samples copied %d times), %d rounds, medians of wall seconds" % (count, a.copies, a.rounds))
        print("  cold cache (convert and store)  %.3f" % med(cold))
        print("  warm cache (every input a hit)   %.3f" % med(warm))
        print("  cold / warm                      %.1fx" % (med(cold) / med(warm)))

        plan_key, plan_names = [], []
        empty = os.path.join(work, "empty-cache")
        for _ in range(a.rounds):
            plan_key.append(time_run([assetproc, "-plan", "-outdir", out, "-cache", cache, "mmdtogff", "-indir", inputs]))
            shutil.rmtree(empty, ignore_errors=True)
            plan_names.append(time_run([assetproc, "-plan", "-outdir", out, "mmdtogff", "-indir", inputs]))
        per_input = (med(plan_key) - med(plan_names)) / count * 1000
        print("  key per input (read, hash, ask the cache)  %.3f ms" % per_input)

        mesh_dir = os.path.join(work, "mesh")
        os.makedirs(mesh_dir)
        mesh = os.path.join(mesh_dir, "grid.msh.xml")
        write_mesh(mesh, a.mesh_mb)
        mcache, mout = os.path.join(work, "mcache"), os.path.join(work, "mout")
        time_run([assetproc, "-outdir", mout, "-cache", mcache, "mmdtogff", mesh])  # stores the entry
        convert, hit = [], []
        for _ in range(a.rounds):
            shutil.rmtree(mout, ignore_errors=True)
            convert.append(time_run([assetproc, "-outdir", mout, "mmdtogff", mesh]))
            shutil.rmtree(mout, ignore_errors=True)
            hit.append(time_run([assetproc, "-outdir", mout, "-cache", mcache, "mmdtogff", mesh]))
        size = os.path.getsize(mesh) / 1e6
        print("mesh export of %.1f MB, %d rounds, medians of wall seconds" % (size, a.rounds))
        print("  conversion      %.3f" % med(convert))
        print("  cache hit       %.3f" % med(hit))
        print("  hit / conversion  %.1f%%" % (100 * med(hit) / med(convert)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
