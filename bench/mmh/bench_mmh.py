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
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from benchlib import against_tokenizer, converter_and_tokenizer  # noqa: E402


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
    print("input: %s (%.1f MB, shape %s, seed %d), %d rounds" % (path, size / 1e6, a.shape, a.seed, a.rounds))
    stem = os.path.basename(path)[:-len("mmh.xml")]
    against_tokenizer(assetproc, tokenizer, path, folder, a.rounds,
                      lambda exe, outdir: [exe, "-platform", "pc", "-outdir", outdir, path],
                      [stem + "mmh", stem + "phy"], a.compare)


if __name__ == "__main__":
    main()
