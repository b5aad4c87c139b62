#!/usr/bin/env python3
"""Hostile sizes sweep: inputs of at most 1 KB that declare large counts (element and index
counts, frequencies, instanced and looping streams, many groups; event counts, animation key
counts; model hierarchies with spawn volumes, cloth and collision data; GFF files whose counts and offsets are large), each converted by the built assetproc
under a 1 GB address-space limit and a time limit. No run may crash (a signal), hang (the time
limit) or use more than 256 MB of memory (peak resident size of the child).

usage: memory_sweep.py ASSETPROC
"""
import itertools
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile

LIMIT_AS = 1 << 30
LIMIT_RSS_KB = 256 * 1024
TIME_LIMIT = "10"

COUNTS = ["0", "1", "3", "65536", "1000000", "120000000", "200000000", "268435457", "2147483647",
          "4294967295", "-1", "99999999999"]


def mesh_inputs():
    types = ["FLOAT4", "FLOAT2", "COLOR", "SHORT4", "UBYTE4"]
    for count, kind in itertools.product(COUNTS, types):
        pos = '<DATA Semantic="POSITION" Type="FLOAT4" ElementCount="%s">0 0 0 1 1 1 1 1</DATA>' % count
        other = '<DATA Semantic="TEXCOORD" Type="%s" ElementCount="%s">1 2 3 4</DATA>' % (kind, count)
        yield "count_%s_%s" % (count, kind), pos + other
    for count, freq in itertools.product(COUNTS, ["1", "2", "65536", "200000000", "4294967295"]):
        for flag in ["", ' Instance="1"', ' Looping="1"']:
            yield ("freq_%s_%s_%s" % (count, freq, len(flag)),
                   '<DATA Semantic="POSITION" Type="FLOAT4" ElementCount="%s" Frequency="%s"%s>0 0 0 1</DATA>'
                   '<DATA Semantic="COLOR" Type="COLOR" ElementCount="%s" Instance="1">1 2 3 4</DATA>'
                   % (count, freq, flag, count))
    for count, itype in itertools.product(COUNTS, ["Index16", "Index32"]):
        yield ("index_%s_%s" % (count, itype),
               '<DATA Semantic="POSITION" Type="FLOAT4" ElementCount="1">0 0 0 1</DATA>'
               '<DATA Semantic="Indices" IndexType="%s" IndexCount="%s" PrimitiveType="TRIANGLES">0 1 2</DATA>'
               % (itype, count))


def mesh_file(groups):
    return '<MODELMESHDATA Name="m">%s</MODELMESHDATA>' % "".join(
        '<MESHGROUP Name="g%d">%s</MESHGROUP>' % (i, g) for i, g in enumerate(groups))


def mmh_inputs():
    """Model hierarchies: spawn-volume data, cloth mesh groups, collision vertex and index data."""
    for count in COUNTS:
        yield ("mmh_spawn_%s" % count,
               '<ModelHierarchy Name="m"><NodeEmitter Name="e"><SpawnVolume SpawnWithinVolume="1">'
               '<Data Semantic="POSITION" Type="FLOAT3" ElementCount="%s">0 0 0 1 1 1</Data>'
               '<Data Semantic="Indices" IndexType="Index16" IndexCount="%s" PrimitiveType="TRIANGLES">0 1 2</Data>'
               '</SpawnVolume></NodeEmitter></ModelHierarchy>' % (count, count))
        yield ("mmh_cloth_%s" % count,
               '<ModelHierarchy Name="m"><NodeCloth Name="c"><MeshGroup Name="g">'
               '<Data Semantic="POSITION" Type="FLOAT4" ElementCount="%s">0 0 0 1 1 0 0 1 0 1 0 1</Data>'
               '<Data Semantic="Indices" IndexType="Index32" IndexCount="%s" PrimitiveType="TRIANGLES">0 1 2</Data>'
               '</MeshGroup></NodeCloth></ModelHierarchy>' % (count, count))
        yield ("mmh_collision_%s" % count,
               '<ModelHierarchy Name="m"><MeshHierarchy Name="b"><CollisionObject>'
               '<Shape Type="Box" DimX="%s"><VertexData Count="%s">0 0 0 1 0 0 0 1 0</VertexData>'
               '<IndexData Count="%s">0 1 2</IndexData></Shape><Shape Type="Mesh"/>'
               '</CollisionObject></MeshHierarchy></ModelHierarchy>' % (count, count, count))


def cloth_repeats():
    """A cloth's mesh group, then as many cloths of 21 bytes as 1 KB holds: each uses the group."""
    group = ('<ModelHierarchy Name="m"><NodeCloth Name="c"><MeshGroup Name="g">'
             '<Data Semantic="POSITION" Type="FLOAT4" ElementCount="4">0 0 0 1 1 0 0 1 0 1 0 1 1 1 0 1</Data>'
             '<Data Semantic="Indices" IndexType="Index16" IndexCount="6" PrimitiveType="TRIANGLES">0 1 2 2 1 3</Data>'
             '</MeshGroup></NodeCloth>')
    end = '</ModelHierarchy>'
    n = (1024 - len(group) - len(end)) // len('<NodeCloth Name="c"/>')
    return "mmh_cloths_%d" % n, group + '<NodeCloth Name="c"/>' * n + end


def shapes():
    """Model hierarchies of a few megabytes in the shapes that cost most per byte: deeply nested and
    wide runs of tiny unknown elements, and one long list of numbers. (file name, bytes)"""
    mb = 1 << 20
    yield "shape_deep_2mb.mmh.xml", ('<ModelHierarchy Name="m">' + '<a>' * 300000 + '</a>' * 300000 +
                                     '</ModelHierarchy>').encode()
    yield "shape_deep_9mb.mmh.xml", ('<ModelHierarchy Name="m">' + '<a>' * (9 * mb // 7) + '</a>' * (9 * mb // 7) +
                                     '</ModelHierarchy>').encode()
    yield "shape_wide_4mb.mmh.xml", ('<ModelHierarchy Name="m">' + '<a/>' * (mb) + '</ModelHierarchy>').encode()
    yield "shape_wide_12mb.mmh.xml", ('<ModelHierarchy Name="m">' + '<a/>' * (3 * mb) + '</ModelHierarchy>').encode()
    yield "shape_text_20mb.mmh.xml", ('<ModelHierarchy Name="m"><MeshHierarchy Name="h"><CollisionObject>'
                                      '<Shape Name="s" Type="Mesh"><VertexData>' + '1 ' * (10 * mb) +
                                      '</VertexData></Shape></CollisionObject>'
                                      '</MeshHierarchy></ModelHierarchy>').encode()


# What a model hierarchy may cost: its tree 4 bytes per input byte plus 128 MB (beyond that it is
# refused), the input itself, and the process.
SHAPE_BYTES_PER_INPUT_BYTE = 5
SHAPE_ALLOWANCE_KB = 160 * 1024
# Output of the cloth case: 3.3 KB for the first cloth with its group and cooked mesh, then 168
# bytes for each further cloth's struct (9 KB in all); a cook of its own per cloth would add
# about 200 bytes each (16 KB).
CLOTH_OUTPUT_LIMIT = 12 * 1024


def inputs():
    """(file name, bytes, extra arguments)"""
    name, body = cloth_repeats()
    yield name + ".mmh.xml", body.encode(), []
    for name, body in mmh_inputs():
        yield name + ".mmh.xml", body.encode(), []
    for name, group in mesh_inputs():
        yield name + ".msh.xml", mesh_file([group]).encode(), ["mmdtogff"]
    # Many groups, each declaring a large block.
    for count in ["1000", "200000000"]:
        g = '<DATA Semantic="POSITION" Type="FLOAT4" ElementCount="%s">1</DATA>' % count
        body = mesh_file([g] * 9)
        yield "groups_%s.msh.xml" % count, body.encode(), ["mmdtogff"]
    for count in COUNTS:
        yield "events_%s.evt" % count, ('<Events Count="%s"><Data>1 2 3 4 5 6</Data></Events>' % count).encode(), []
        yield ("anim_%s.ani.xml" % count,
               ('<Animation Name="anim_%s.ani" Length="%s"><AnimationNode ExportName="n" SourceType="KeyFrame" '
                'Target="Vector" Elements="%s"><KeyFrame>1 2 3</KeyFrame></AnimationNode></Animation>'
                % (count, count, count)).encode(), [])
    # GFF files: one struct with a list field, the list's count (and the struct count) large.
    for count in [0, 1, 0x10000, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF]:
        for ftype in [4, 8, 10, 14, 0x40000000 | 4, 0x40000000 | 0x80000000]:
            header = b"GFF V4.0PC  TESTV1.0" + struct.pack("<II", 1, 56)
            sdef = b"top " + struct.pack("<III", 1, 44, 4)
            fdef = struct.pack("<III", 1, ftype, 0)
            data = struct.pack("<III", 4, count, 7)
            body = header + sdef + fdef + data
            yield "gff_%x_%x.gff" % (count, ftype), body, ["-platform", "x360", "byteswapgff"]
            yield "gff_%x_%x.msh" % (count, ftype), body, ["-platform", "x360", "byteswapgff"]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    assetproc = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="kordane-sweep-")
    failures = []
    runs = 0
    worst = (0, "")
    try:
        for name, data, args in inputs():
            assert len(data) <= 1024, name
            path = os.path.join(work, name)
            with open(path, "wb") as f:
                f.write(data)
            argv = ["/usr/bin/timeout", TIME_LIMIT, "/usr/bin/prlimit", "--as=%d" % LIMIT_AS, assetproc,
                    "-outdir", os.path.join(work, "out")] + args + [path]
            p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, status, usage = os.wait4(p.pid, 0)
            p.returncode = 0  # reaped above
            runs += 1
            code = os.waitstatus_to_exitcode(status)
            if usage.ru_maxrss > worst[0]:
                worst = (usage.ru_maxrss, name)
            if code not in (0, 1):
                failures.append("%s: exit %d%s" % (name, code, " (time limit)" if code == 124 else ""))
            elif usage.ru_maxrss > LIMIT_RSS_KB:
                failures.append("%s: %d KB resident" % (name, usage.ru_maxrss))
            if name.startswith("mmh_cloths_"):
                out = os.path.join(work, "out")
                written = sum(os.path.getsize(os.path.join(out, n)) for n in os.listdir(out)) if os.path.isdir(out) else 0
                if code != 0 or written > CLOTH_OUTPUT_LIMIT:
                    failures.append("%s: exit %d, %d bytes written" % (name, code, written))
            os.remove(path)
            shutil.rmtree(os.path.join(work, "out"), ignore_errors=True)
        for name, data in shapes():
            path = os.path.join(work, name)
            with open(path, "wb") as f:
                f.write(data)
            argv = ["/usr/bin/timeout", TIME_LIMIT, "/usr/bin/prlimit", "--as=%d" % LIMIT_AS, assetproc, "-quiet",
                    "-outdir", os.path.join(work, "out"), path]
            p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, status, usage = os.wait4(p.pid, 0)
            p.returncode = 0
            runs += 1
            code = os.waitstatus_to_exitcode(status)
            limit = SHAPE_BYTES_PER_INPUT_BYTE * len(data) // 1024 + SHAPE_ALLOWANCE_KB
            print("%s: %.1f MB, exit %d, peak %d KB (limit %d KB)" % (name, len(data) / 1e6, code, usage.ru_maxrss, limit))
            if code not in (0, 1):
                failures.append("%s: exit %d%s" % (name, code, " (time limit)" if code == 124 else ""))
            elif usage.ru_maxrss > limit:
                failures.append("%s: %d KB resident, more than %d KB" % (name, usage.ru_maxrss, limit))
            os.remove(path)
            shutil.rmtree(os.path.join(work, "out"), ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d runs, largest peak %d KB (%s)" % (runs, worst[0], worst[1]))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
