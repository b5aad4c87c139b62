#!/usr/bin/env python3
"""Seeded generator of a large mesh export (msh.xml) for the mesh benchmark.

usage: gen_mesh_xml.py VERTICES FILE [--seed S] [--group-vertices G]

The document is one MODELMESHDATA of mesh groups of at most G vertices each (default 62 500),
until at most VERTICES vertices are written (each group a whole grid, so a
few less). Each group is a grid of terrain-like surface patches: a
POSITION stream (FLOAT4, w = 1), a NORMAL stream (FLOAT3, unit length), a TEXCOORD stream (FLOAT2)
and an index stream (Index32, TRIANGLES: two triangles per grid cell, so about six indices per
vertex). Numbers are printed with %.6f, six vertices or twelve indices a line; the same arguments
give the same bytes. The default benchmark input, 783 000 vertices, is about 100 MB.
"""
import argparse
import math
import random


def grid_size(n):
    """Columns and rows of a grid of at most n vertices (n >= 4), as square as it gets."""
    cols = max(2, math.isqrt(n))
    rows = max(2, n // cols)
    return cols, rows


def lines(values, per_line, indent):
    return "".join(indent + " ".join(values[k:k + per_line]) + "\n" for k in range(0, len(values), per_line))


def group(r, g, n):
    cols, rows = grid_size(n)
    ox, oy = r.uniform(-1000.0, 1000.0), r.uniform(-1000.0, 1000.0)
    step = r.uniform(0.25, 2.0)
    amp = r.uniform(0.5, 8.0)
    fx, fy = r.uniform(0.01, 0.2), r.uniform(0.01, 0.2)
    pos, nrm, tex = [], [], []
    for y in range(rows):
        for x in range(cols):
            h = amp * math.sin(fx * x) * math.cos(fy * y) + r.uniform(-0.05, 0.05)
            # the surface's normal: (-dh/dx, -dh/dy, 1) normalised
            dx = amp * fx * math.cos(fx * x) * math.cos(fy * y) / step
            dy = -amp * fy * math.sin(fx * x) * math.sin(fy * y) / step
            length = math.sqrt(dx * dx + dy * dy + 1.0)
            pos.append("%.6f %.6f %.6f 1.000000" % (ox + x * step, oy + y * step, h))
            nrm.append("%.6f %.6f %.6f" % (-dx / length, -dy / length, 1.0 / length))
            tex.append("%.6f %.6f" % (x / (cols - 1), y / max(1, rows - 1)))
    idx = []
    for y in range(rows - 1):
        for x in range(cols - 1):
            a = y * cols + x
            b, c, d = a + 1, a + cols, a + cols + 1
            idx += [str(a), str(c), str(b), str(b), str(c), str(d)]
    count = cols * rows
    ind = "      "
    return ("  <MESHGROUP Name=\"patch_%03d\">\n" % g
            + "    <DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"%d\">\n" % count
            + lines(pos, 6, ind) + "    </DATA>\n"
            + "    <DATA Semantic=\"NORMAL\" Type=\"FLOAT3\" ElementCount=\"%d\">\n" % count
            + lines(nrm, 6, ind) + "    </DATA>\n"
            + "    <DATA Semantic=\"TEXCOORD\" Type=\"FLOAT2\" ElementCount=\"%d\">\n" % count
            + lines(tex, 6, ind) + "    </DATA>\n"
            + "    <DATA Semantic=\"Indices\" IndexType=\"Index32\" IndexCount=\"%d\" PrimitiveType=\"TRIANGLES\">\n"
            % len(idx)
            + lines(idx, 12, ind) + "    </DATA>\n"
            + "  </MESHGROUP>\n"), count


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("vertices", type=int)
    ap.add_argument("file")
    ap.add_argument("--seed", type=int, default=12345)
    ap.add_argument("--group-vertices", type=int, default=62500)
    a = ap.parse_args()
    if a.vertices < 4 or a.group_vertices < 4:
        ap.error("at least four vertices")
    r = random.Random(a.seed)
    with open(a.file, "w", encoding="ascii", newline="\n") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<MODELMESHDATA Name="bench_terrain" Version="1">\n')
        left, g = a.vertices, 0
        while left >= 4:
            text, count = group(r, g, min(left, a.group_vertices))
            out.write(text)
            left -= count
            g += 1
        out.write("</MODELMESHDATA>\n")


if __name__ == "__main__":
    main()
