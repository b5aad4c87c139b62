#!/usr/bin/env python3
"""Animation conversion benchmark.

Generates a large exported animation (seeded, byte-for-byte reproducible): bones with a
rotation (Quaternion, 4 values a key) and a translation (Vector, 3 values a key) node each,
plus the two whole-object nodes, every value printed with %.6f as an exporter does. Then
times, alternating in the same run, the whole `assetproc -platform pc FILE` process and the
Expat-only tokenizer `tokenize_only FILE` (same file, read into Expat's buffer and parsed
in one call, handlers that only count), and prints the medians and their ratio.

usage: bench_ani.py [--build DIR] [--bones N] [--frames N] [--seed S] [--rounds R] [--work DIR]
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from benchlib import time_run  # noqa: E402


def generate(path, bones, frames, seed):
    rng = random.Random(seed)
    out = []
    w = out.append
    w('<?xml version="1.0" encoding="utf-8"?>\n')
    w('<Animation Name="bench.ani" Length="%.6f" Override="True" Priority="3">\n' % (frames / 30.0))
    w('  <Meta Tool="bench"/>\n  <CombatRange Value="1.250000"/>\n')
    nodes = [("GOB_GobTranslation", "Vector", 3), ("GOB_GobRotation", "Quaternion", 4)]
    for b in range(bones):
        nodes.append(("bone%03d_rot" % b, "Quaternion", 4))
        nodes.append(("bone%03d_pos" % b, "Vector", 3))
    for name, target, elements in nodes:
        w('  <AnimationNode ExportName="%s" SourceType="KeyFrame" Target="%s" Elements="%d">\n'
          '    <KeyFrame>\n' % (name, target, elements))
        base = [rng.uniform(-50.0, 50.0) for _ in range(elements)]
        step = [rng.uniform(-0.05, 0.05) for _ in range(elements)]
        lines = []
        for f in range(frames):
            lines.append(" ".join("%.6f" % (base[i] + step[i] * f + rng.uniform(-0.001, 0.001))
                                  for i in range(elements)))
        w("\n".join(lines))
        w('\n    </KeyFrame>\n  </AnimationNode>\n')
    w('</Animation>\n')
    with open(path, "w", newline="\n") as f:
        f.write("".join(out))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(root, "build"))
    ap.add_argument("--bones", type=int, default=150)
    ap.add_argument("--frames", type=int, default=3000)
    ap.add_argument("--seed", type=int, default=12345)
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "kordane-bench-ani"))
    a = ap.parse_args()

    assetproc = os.path.join(a.build, "assetproc")
    tokenizer = os.path.join(a.build, "bench", "tokenize", "tokenize_only")
    for exe in (assetproc, tokenizer):
        if not os.access(exe, os.X_OK):
            sys.exit("missing %s: build it first (cmake --build %s --target assetproc tokenize_only)" % (exe, a.build))
    os.makedirs(a.work, exist_ok=True)
    # The animation name must match the file name: bench.ani.xml holds "bench.ani".
    folder = os.path.join(a.work, "b%d_f%d_s%d" % (a.bones, a.frames, a.seed))
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "bench.ani.xml")
    if not os.path.exists(path):
        generate(path + ".tmp", a.bones, a.frames, a.seed)
        os.replace(path + ".tmp", path)
    size = os.path.getsize(path)
    out = os.path.join(folder, "out")

    conv, tok, conv_cpu, tok_cpu = [], [], [], []
    time_run([tokenizer, path])  # warm the page cache
    for _ in range(a.rounds):
        w, c, _ = time_run([tokenizer, path])
        tok.append(w)
        tok_cpu.append(c)
        w, c, _ = time_run([assetproc, "-platform", "pc", "-outdir", out, path])
        conv.append(w)
        conv_cpu.append(c)
    mt, mc = statistics.median(tok), statistics.median(conv)
    ct, cc = statistics.median(tok_cpu), statistics.median(conv_cpu)
    print("input: %s (%.1f MB, %d bones, %d frames, seed %d), %d rounds"
          % (path, size / 1e6, a.bones, a.frames, a.seed, a.rounds))
    print("tokenizer only: wall median %.3f s (min %.3f), CPU median %.3f s" % (mt, min(tok), ct))
    print("conversion:     wall median %.3f s (min %.3f), CPU median %.3f s" % (mc, min(conv), cc))
    print("ratio conversion / tokenizer: wall %.2fx (minimums %.2fx), CPU %.2fx"
          % (mc / mt, min(conv) / min(tok), cc / ct))


if __name__ == "__main__":
    main()
