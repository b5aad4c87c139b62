#!/usr/bin/env python3
"""Converting a folder of exports: a parallel CMake build against one serial converter run.

Installs the converter from the build folder, configures the consumer project of
tests/consumer (Ninja) over a copy of the samples of examples/ (or --copies N renamed copies of
each, an animation's name patched to its new file name; --ani N adds N generated animations of
150 bones and --frames frames, bench/ani's generator, seeds 12345 and up), and times, alternating in the same run:
  - `ninja -j2 level1_content` after `ninja -t clean`: one assetproc process per input, in
    parallel, each through the package's build step;
  - `assetproc -outdir OUT -platform x360 mmdtogff -indir IN` into an emptied folder: one
    process for all inputs, serial;
  - `ninja -j2 level1_content` with everything up to date (the cost of finding nothing to do).
Prints the medians.

usage: bench_routes.py [--build DIR] [--rounds R] [--copies N] [--ani N] [--frames F] [--jobs J] [--work DIR]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from benchlib import time_run  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "ani"))
from bench_ani import generate as generate_ani  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NOT_INPUTS = {"readme.txt"}


def copy_samples(dst, copies):
    os.makedirs(dst)
    for name in sorted(os.listdir(os.path.join(ROOT, "examples"))):
        if name in NOT_INPUTS:
            continue
        with open(os.path.join(ROOT, "examples", name), "rb") as f:
            data = f.read()
        for c in range(copies):
            new = name if copies == 1 else "c%04d_%s" % (c, name)
            body = data
            if name.lower().endswith(".ani.xml") and copies > 1:
                old_stem = name[: name.find(".ani.xml")]
                new_stem = new[: new.find(".ani.xml")]
                body = re.sub(rb'Name="%s\.ani"' % re.escape(old_stem.encode()),
                              b'Name="%s.ani"' % new_stem.encode(), data, count=1)
            with open(os.path.join(dst, new), "wb") as f:
                f.write(body)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--rounds", type=int, default=11)
    ap.add_argument("--copies", type=int, default=1)
    ap.add_argument("--ani", type=int, default=0)
    ap.add_argument("--frames", type=int, default=300)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--work")
    a = ap.parse_args()
    work = a.work or tempfile.mkdtemp(prefix="kordane-bench-routes-")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    prefix, inputs = os.path.join(work, "prefix"), os.path.join(work, "in")
    consumer, out = os.path.join(work, "consumer"), os.path.join(work, "out")
    subprocess.run(["cmake", "--install", a.build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
    copy_samples(inputs, a.copies)
    for i in range(a.ani):
        # The animation's name must match its file name.
        path = os.path.join(inputs, "gen%03d.ani.xml" % i)
        generate_ani(path, 150, a.frames, 12345 + i)
        with open(path) as f:
            text = f.read().replace('Name="bench.ani"', 'Name="gen%03d.ani"' % i, 1)
        with open(path, "w", newline="\n") as f:
            f.write(text)
    count = len(os.listdir(inputs))
    subprocess.run(["cmake", "-S", os.path.join(ROOT, "tests", "consumer"), "-B", consumer, "-G", "Ninja",
                    "-DCMAKE_PREFIX_PATH=" + prefix, "-DEXPORTS_DIR=" + inputs],
                   check=True, stdout=subprocess.DEVNULL)
    ninja = ["ninja", "-C", consumer, "-j%d" % a.jobs, "level1_content"]
    serial = [os.path.join(prefix, "bin", "assetproc"), "-outdir", out, "-platform", "x360", "mmdtogff",
              "-indir", inputs]
    par, ser, noop = [], [], []
    for _ in range(a.rounds):
        subprocess.run(["ninja", "-C", consumer, "-t", "clean"], check=True, stdout=subprocess.DEVNULL)
        par.append(time_run(ninja)[:2])
        noop.append(time_run(ninja)[:2])
        shutil.rmtree(out, ignore_errors=True)
        ser.append(time_run(serial)[:2])

    def med(runs, i):
        return statistics.median(r[i] for r in runs)

    size = sum(os.path.getsize(os.path.join(inputs, n)) for n in os.listdir(inputs))
    print("%d inputs (%.3f MB), %d rounds, medians (wall s, CPU s of the process and its children)" % (count, size / 1e6, a.rounds))
    print("  ninja -j%d, clean build      %.3f  %.3f" % (a.jobs, med(par, 0), med(par, 1)))
    print("  assetproc -indir, serial    %.3f  %.3f" % (med(ser, 0), med(ser, 1)))
    print("  ninja -j%d, nothing to do    %.3f  %.3f" % (a.jobs, med(noop, 0), med(noop, 1)))
    print("  wall ratio ninja / serial   %.2fx" % (med(par, 0) / med(ser, 0)))
    if not a.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
