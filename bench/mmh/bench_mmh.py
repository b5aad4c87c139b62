#!/usr/bin/env python3
"""Model hierarchy conversion benchmark.

Generates a model hierarchy export with gen_mmh_xml.py (MEGABYTES FILE --seed S --shape SHAPE;
byte-for-byte reproducible). The default shape, "level", is shaped like a game level's export:
about 18 000 MeshHierarchy nodes for 100 MB with placement, attributes and exports, particle
emitters with age maps and spawn volumes, lights, terrain and use points (465 000 elements);
"groups" is the earlier shape: groups of every kind of node with placements, attributes,
exports, spawn volumes and box collision objects, no cooking), builds assetproc and tokenize_only (Release), then times,
alternating in the same run, the whole `assetproc -platform pc FILE` process (both the .mmh and
the .phy) and the Expat-only tokenizer `tokenize_only FILE`. Prints the medians of wall and CPU
time, their ratio, and the conversion's peak resident memory against the input size.

usage: bench_mmh.py [--build DIR] [--megabytes M] [--seed S] [--shape level|groups] [--rounds R]
                    [--work DIR] [--no-build] [--compare ASSETPROC]

--compare times a second assetproc (an earlier build, say) in the same rounds, alternating with
the other two, and checks that both write the same bytes.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from benchlib import converter_and_tokenizer, time_run  # noqa: E402


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(root, "build-bench"))
    ap.add_argument("--megabytes", type=float, default=100.0)
    ap.add_argument("--seed", type=int, default=12345)
    ap.add_argument("--shape", choices=("level", "groups"), default="level")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "kordane-bench-mmh"))
    ap.add_argument("--no-build", action="store_true", help="use the binaries in --build as they are")
    ap.add_argument("--compare", help="a second assetproc timed in the same rounds")
    a = ap.parse_args()

    assetproc, tokenizer = converter_and_tokenizer(root, a.build, a.no_build)

    folder = os.path.join(a.work, "%s_mb%g_s%d" % (a.shape, a.megabytes, a.seed))
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "bench.mmh.xml")
    if not os.path.exists(path):
        tmp = os.path.join(folder, "generating.tmp")
        subprocess.run([sys.executable, os.path.join(here, "gen_mmh_xml.py"), str(a.megabytes), tmp,
                        "--seed", str(a.seed), "--shape", a.shape], check=True)
        os.replace(tmp, path)
    size = os.path.getsize(path)
    out = os.path.join(folder, "out")

    conv, tok, conv_cpu, tok_cpu, rss = [], [], [], [], []
    other, other_cpu, other_rss = [], [], []
    other_out = os.path.join(folder, "out-compare")
    time_run([tokenizer, path])  # warm the page cache
    for _ in range(a.rounds):
        if a.compare:
            w, c, m = time_run([a.compare, "-platform", "pc", "-outdir", other_out + "/", path])
            other.append(w)
            other_cpu.append(c)
            other_rss.append(m)
        w, c, _ = time_run([tokenizer, path])
        tok.append(w)
        tok_cpu.append(c)
        w, c, m = time_run([assetproc, "-platform", "pc", "-outdir", out + "/", path])
        conv.append(w)
        conv_cpu.append(c)
        rss.append(m)
    mt, mc = statistics.median(tok), statistics.median(conv)
    ct, cc = statistics.median(tok_cpu), statistics.median(conv_cpu)
    print("input: %s (%.1f MB, shape %s, seed %d), %d rounds" % (path, size / 1e6, a.shape, a.seed, a.rounds))
    print("tokenizer only: wall median %.3f s (min %.3f), CPU median %.3f s" % (mt, min(tok), ct))
    print("conversion:     wall median %.3f s (min %.3f), CPU median %.3f s" % (mc, min(conv), cc))
    print("ratio conversion / tokenizer: wall %.2fx (minimums %.2fx), CPU %.2fx"
          % (mc / mt, min(conv) / min(tok), cc / ct))
    print("conversion peak RSS: %.1f MB = %.2fx the input" % (max(rss) / 1e6, max(rss) / size))
    if a.compare:
        mo, co = statistics.median(other), statistics.median(other_cpu)
        print("compared:       wall median %.3f s (min %.3f), CPU median %.3f s, peak RSS %.1f MB"
              % (mo, min(other), co, max(other_rss) / 1e6))
        print("ratio compared / tokenizer: wall %.2fx (minimums %.2fx), CPU %.2fx"
              % (mo / mt, min(other) / min(tok), co / ct))
        same = True
        for ending in ("mmh", "phy"):
            name = os.path.basename(path)[:-len("mmh.xml")] + ending
            with open(os.path.join(out, name), "rb") as f1, open(os.path.join(other_out, name), "rb") as f2:
                same = same and f1.read() == f2.read()
        print("outputs identical: %s" % ("yes" if same else "NO"))
    try:
        print("load average: %.2f %.2f %.2f" % os.getloadavg())
    except OSError:
        pass


if __name__ == "__main__":
    main()
