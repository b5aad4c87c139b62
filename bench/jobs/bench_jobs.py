#!/usr/bin/env python3
"""One converter run with -jobs N worker processes against the same run serial.

Makes an input folder of --small small exports (renamed copies of the event, tree and animation
samples of examples/, an animation's name patched to its new file name) and --medium generated
animations (bench/ani's generator: 150 bones, --frames frames, seeds 12345 and up), then times,
alternating in the same run, `assetproc -outdir OUT -jobs N -indir IN` and
`assetproc -outdir OUT -indir IN` into emptied folders. Prints the medians and the median of the
round-by-round wall-time ratios (parallel / serial), and checks that both runs wrote the same bytes.

usage: bench_jobs.py [--build DIR] [--rounds R] [--small N] [--medium N] [--frames F] [--jobs J]
"""
import argparse
import filecmp
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from benchlib import time_run  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "ani"))
from bench_ani import generate as generate_ani  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
SMALL = ["footsteps.evt", "locomotion.anb", "walk.ani.xml"]


def make_inputs(folder, small, medium, frames):
    os.makedirs(folder)
    samples = []
    for name in SMALL:
        with open(os.path.join(ROOT, "examples", name), "rb") as f:
            samples.append((name, f.read()))
    for i in range(small):
        name, data = samples[i % len(samples)]
        new = "s%05d_%s" % (i, name)
        if name.endswith(".ani.xml"):
            data = re.sub(rb'Name="walk\.ani"', b'Name="%s.ani"' % new[: -len(".ani.xml")].encode(), data, count=1)
        with open(os.path.join(folder, new), "wb") as f:
            f.write(data)
    for i in range(medium):
        path = os.path.join(folder, "m%03d.ani.xml" % i)
        generate_ani(path, 150, frames, 12345 + i)
        with open(path) as f:
            text = f.read().replace('Name="bench.ani"', 'Name="m%03d.ani"' % i, 1)
        with open(path, "w", newline="\n") as f:
            f.write(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--small", type=int, default=1000)
    ap.add_argument("--medium", type=int, default=20)
    ap.add_argument("--frames", type=int, default=600)
    ap.add_argument("--jobs", type=int, default=2)
    a = ap.parse_args()
    assetproc = os.path.join(a.build, "assetproc")
    if not os.access(assetproc, os.X_OK):
        sys.exit("missing %s (build it first)" % assetproc)
    work = tempfile.mkdtemp(prefix="kordane-bench-jobs-")
    try:
        inputs, out_s, out_p = (os.path.join(work, n) for n in ("in", "serial", "parallel"))
        make_inputs(inputs, a.small, a.medium, a.frames)
        serial = [assetproc, "-outdir", out_s, "-quiet", "-indir", inputs]
        parallel = [assetproc, "-outdir", out_p, "-quiet", "-jobs", str(a.jobs), "-indir", inputs]
        ser, par, ratios = [], [], []
        for _ in range(a.rounds):
            for out in (out_s, out_p):
                shutil.rmtree(out, ignore_errors=True)
            s = time_run(serial)
            p = time_run(parallel)
            ser.append(s)
            par.append(p)
            ratios.append(p[0] / s[0])
        names = sorted(os.listdir(out_s))
        if names != sorted(os.listdir(out_p)) or filecmp.cmpfiles(out_s, out_p, names, shallow=False)[1:] != ([], []):
            sys.exit("the parallel run wrote other bytes than the serial one")
        size = sum(os.path.getsize(os.path.join(inputs, n)) for n in os.listdir(inputs))
        print("%d inputs (%.1f MB: %d small, %d medium), %d rounds, medians" %
              (a.small + a.medium, size / 1e6, a.small, a.medium, a.rounds))
        print("  serial        wall %.3f s  CPU %.3f s" % (statistics.median(r[0] for r in ser), statistics.median(r[1] for r in ser)))
        print("  -jobs %d       wall %.3f s  CPU %.3f s" % (a.jobs, statistics.median(r[0] for r in par),
                                                       statistics.median(r[1] for r in par)))
        print("  wall ratio -jobs %d / serial: median %.2f (rounds: %s)" %
              (a.jobs, statistics.median(ratios), " ".join("%.2f" % r for r in ratios)))
        print("  outputs byte-identical: %d files" % len(names))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
