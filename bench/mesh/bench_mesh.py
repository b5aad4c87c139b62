#!/usr/bin/env python3
"""Mesh conversion benchmark.

Generates the benchmark mesh export with gen_mesh_xml.py beside this script (N FILE --seed S:
grids of up to 62 500 vertices per mesh group with FLOAT4 positions, FLOAT3 normals, FLOAT2
texture coordinates and 32-bit triangle indices; about 100 MB for 783000 vertices; byte-for-byte
reproducible), builds assetproc and tokenize_only (Release),
then times, alternating in the same run, the whole `assetproc -platform pc mmdtogff FILE`
process and the Expat-only tokenizer `tokenize_only FILE` (the same file read into Expat's
buffer and parsed in one call, handlers that only count). Prints the medians of wall and CPU
time, their ratio, and the conversion's peak resident memory against the input size.

usage: bench_mesh.py [--generator PATH] [--build DIR] [--vertices N] [--seed S] [--rounds R] [--work DIR]
                     [--compare ASSETPROC]

--compare times a second assetproc (an earlier build, say) in the same rounds, alternating with
the other two, and checks that both write the same bytes.

--generator names another generator that takes the same arguments; its input is kept in a folder
of its own under --work.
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
    ap.add_argument("--generator", default=os.path.join(here, "gen_mesh_xml.py"))
    ap.add_argument("--build", default=os.path.join(root, "build-bench"))
    ap.add_argument("--vertices", type=int, default=783000)
    ap.add_argument("--seed", type=int, default=12345)
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "kordane-bench-mesh"))
    ap.add_argument("--no-build", action="store_true", help="use the binaries in --build as they are")
    ap.add_argument("--compare", help="a second assetproc timed in the same rounds")
    a = ap.parse_args()

    assetproc, tokenizer = converter_and_tokenizer(root, a.build, a.no_build)

    own = os.path.abspath(a.generator) == os.path.join(here, "gen_mesh_xml.py")
    folder = os.path.join(a.work, "v%d_s%d%s" % (a.vertices, a.seed, "" if own else "_other"))
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "bench.msh.xml")
    if not os.path.exists(path):
        if not os.path.exists(a.generator):
            sys.exit("missing generator %s (give --generator PATH)" % a.generator)
        tmp = path + ".tmp.xml"
        subprocess.run([sys.executable, a.generator, str(a.vertices), tmp, "--seed", str(a.seed)], check=True)
        os.replace(tmp, path)
    size = os.path.getsize(path)
    print("input: %s (%.1f MB, %d vertices requested, seed %d), %d rounds"
          % (path, size / 1e6, a.vertices, a.seed, a.rounds))
    against_tokenizer(assetproc, tokenizer, path, folder, a.rounds,
                      lambda exe, outdir: [exe, "-platform", "pc", "-outdir", outdir, "mmdtogff", path],
                      [os.path.basename(path)[:-len(".xml")]], a.compare)


if __name__ == "__main__":
    main()
