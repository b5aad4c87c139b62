#!/usr/bin/env python3
"""The glTF export of converted files (gffdump --gltf), checked from outside:

- every example and generated inputs with every vertex element type and every shape kind are
  converted for PC and X360 (and byte-swapped), exported, and the Khronos glTF validator must
  report no error and no warning;
- a small glTF reader of this test's own decodes the accessors, and the values are compared
  float for float with the export's text (expected values worked out here from the element
  types' definitions, with hand-computed constants where a conversion rounds);
- the cooked hull's and triangle mesh's vertices in the glTF are those of the cooked blocks in
  the .phy (decoded here from the block layout of docs/cooked-formats.md, out of gffdump's JSON);
- shapes, lights and the hierarchy's placement land where the files put them.

usage: gltf_test.py ASSETPROC GFFDUMP VALIDATOR_FOLDER
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from verdict import verdict

ASSETPROC, GFFDUMP, VALIDATOR = sys.argv[1:4]
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(ROOT, "examples")
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return condition


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


# ---- The test's own glTF reader -------------------------------------------------------------
COMPONENTS = {5120: ("b", 1), 5121: ("B", 1), 5122: ("h", 2), 5123: ("H", 2), 5125: ("I", 4), 5126: ("f", 4)}
WIDTH = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4}


def read_glb(path):
    data = open(path, "rb").read()
    magic, version, length = struct.unpack_from("<III", data, 0)
    assert magic == 0x46546C67 and version == 2 and length == len(data), path
    at, doc, binary = 12, None, b""
    while at < length:
        size, kind = struct.unpack_from("<II", data, at)
        chunk = data[at + 8:at + 8 + size]
        at += 8 + size
        if kind == 0x4E4F534A:
            doc = json.loads(chunk)
        elif kind == 0x004E4942:
            binary = chunk
    return doc, binary


def normalized(c, component):
    # glTF 2.0, "Animation" / "Meshes": normalized integers to floats.
    if component == 5121:
        return f32(c / 255.0)
    if component == 5123:
        return f32(c / 65535.0)
    if component == 5120:
        return f32(max(c / 127.0, -1.0))
    return f32(max(c / 32767.0, -1.0))


def accessor(gltf, index):
    doc, binary = gltf
    a = doc["accessors"][index]
    view = doc["bufferViews"][a["bufferView"]]
    fmt, size = COMPONENTS[a["componentType"]]
    n = WIDTH[a["type"]]
    stride = view.get("byteStride", size * n)
    base = view.get("byteOffset", 0) + a.get("byteOffset", 0)
    out = []
    for i in range(a["count"]):
        values = list(struct.unpack_from("<%d%s" % (n, fmt), binary, base + i * stride))
        if a.get("normalized"):
            values = [normalized(c, a["componentType"]) for c in values]
        out.append(values)
    return out


def node_named(doc, name):
    found = [n for n in doc["nodes"] if n.get("name") == name]
    check(len(found) == 1, "one node named %r, found %d" % (name, len(found)))
    return found[0] if found else {}


def parent_of(doc, index):
    for i, n in enumerate(doc["nodes"]):
        if index in n.get("children", []):
            return i
    return None


# ---- Running the tools --------------------------------------------------------------------
def run(args, cwd=None):
    r = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


def convert(folder, platform, inputs, option=None, subfolder=None):
    out = os.path.join(folder, subfolder or platform)
    os.makedirs(out, exist_ok=True)
    for i in inputs:
        args = [ASSETPROC, "-outdir", out + "/", "-platform", platform] + ([option] if option else []) + [i]
        code, _, err = run(args)
        check(code == 0, "converting %s for %s: %s" % (i, platform, err))
    return out


def export(glb, files, extra=()):
    code, _, err = run([GFFDUMP, "--gltf", glb] + list(extra) + files)
    check(code == 0, "gffdump --gltf %s: exit %d %s" % (" ".join(files), code, err))
    return err


def validate(files):
    code, out, err = run(["node", os.path.join(ROOT, "tests", "gff", "gltf_validate.js"), VALIDATOR] + files)
    if not check(code == 0, "the validator did not run: %s" % err):
        return
    reports = [json.loads(line) for line in out.splitlines() if line.strip()]
    check(len(reports) == len(files), "a validator report per file")
    for r in reports:
        check(r["errors"] == 0 and r["warnings"] == 0,
              "validator on %s: %d errors, %d warnings\n    %s" % (r["file"], r["errors"], r["warnings"],
                                                                "\n    ".join(r["messages"])))


# ---- A mesh with every vertex element type ---------------------------------------------------
# Four vertices; for each element: semantic, type, semantic index, the text of each vertex,
# the glTF attribute it must become, and the values a glTF reader must get for each vertex.
def ints(rows):
    return [[float(c) for c in r] for r in rows]


def floats(rows):
    return [[f32(c) for c in r] for r in rows]


def colour_word(rows):  # COLOR: text r g b a; glTF COLOR_n is RGBA, normalized bytes
    return [[f32(c / 255.0) for c in r] for r in rows]


def short_n(rows):
    return [[f32(max(c / 32767.0, -1.0)) for c in r] for r in rows]


def dec3_n(rows):
    return [[f32(max(c / 511.0, -1.0)) for c in r] for r in rows]


# FLOAT16 by truncation toward zero: 0.1 keeps the top ten mantissa bits of the float 0.1
# (0x333: 0.0999755859375, where rounding would give 0.10003662109375), -0.3 likewise
# (-0.2998046875); the others are exact halves.
# 1e-05 is below the smallest normal half: the subnormal 167 x 2^-24 (the float 1e-05 is 167.77
# x 2^-24).
HALF = {0.5: 0.5, 1.0: 1.0, -2.75: -2.75, 1024.0: 1024.0, 0.1: 0.0999755859375, -0.3: -0.2998046875,
        0.0: 0.0, 0.25: 0.25, 0.0009765625: 0.0009765625, 3.5: 3.5, 1e-05: 167 * 2.0 ** -24}


def halves(rows):
    return [[HALF[c] for c in r] for r in rows]


def position(rows):
    return [[f32(c) for c in r[:3]] for r in rows]


ELEMENTS = [
    ("POSITION", "FLOAT4", 0, [[-1, 0, -1, 1], [1, 0, -1, 1], [1, 0.5, 1, 1], [-1, 0.0436, 1, 1]], "POSITION", position),
    ("NORMAL", "FLOAT3", 0, [[0, 1, 0], [0, 0, 1], [1, 0, 0], [0, -1, 0]], "NORMAL", floats),
    ("TANGENT", "FLOAT4", 0, [[1, 0, 0, 1], [0, 1, 0, -1], [0, 0, 1, 1], [1, 0, 0, -1]], "TANGENT", floats),
    ("TEXCOORD", "FLOAT2", 0, [[0, 0], [1, 0], [1, 1], [0.1, 0.3]], "TEXCOORD_0", floats),
    ("TEXCOORD", "FLOAT16_2", 1, [[0.5, 1.0], [-2.75, 1024.0], [0.1, -0.3], [0.0009765625, 0.0]], "TEXCOORD_1", halves),
    ("TEXCOORD", "SHORT2", 2, [[0, 1], [-32768, 32767], [100, -100], [7, 8]], "TEXCOORD_2", ints),
    ("TEXCOORD", "SHORT2N", 3, [[0, 32767], [-32768, -32767], [16384, -16384], [1, -1]], "TEXCOORD_3", short_n),
    ("TEXCOORD", "FLOAT1", 4, [[0.25], [-1.5], [3], [1e-3]], "_TEXCOORD_4", floats),
    ("TEXCOORD", "FLOAT3", 5, [[1, 2, 3], [4, 5, 6], [7, 8, 9], [0.1, 0.2, 0.3]], "_TEXCOORD_5", floats),
    ("COLOR", "COLOR", 0, [[255, 0, 0, 255], [0, 255, 0, 128], [0, 0, 255, 0], [10, 20, 30, 40]], "COLOR_0", colour_word),
    ("COLOR", "UBYTE4N", 1, [[255, 128, 0, 1], [1, 2, 3, 4], [0, 0, 0, 0], [200, 100, 50, 25]], "COLOR_1", colour_word),
    ("COLOR", "FLOAT4", 2, [[1, 0.5, 0.25, 1], [0, 0, 0, 0], [0.1, 0.2, 0.3, 0.4], [1, 1, 1, 1]], "COLOR_2", floats),
    ("COLOR", "FLOAT16_4", 3, [[0.5, 0.25, 1.0, 1.0], [0.0, 0.0, 0.0, 0.0], [0.1, 0.5, 0.25, 1.0], [1.0, 1e-05, 0.5, 0.25]],
     "COLOR_3", halves),
    ("BLENDINDICES", "UBYTE4", 0, [[0, 1, 2, 3], [255, 0, 0, 0], [4, 5, 6, 7], [9, 8, 7, 6]], "_JOINTS", ints),
    ("BLENDWEIGHT", "UBYTE4N", 0, [[255, 0, 0, 0], [128, 127, 0, 0], [85, 85, 85, 0], [64, 64, 64, 63]], "_WEIGHTS",
     colour_word),
    ("BINORMAL", "SHORT4N", 0, [[32767, 0, -32768, 1], [0, 0, 0, 0], [-1, 2, -3, 4], [100, 200, 300, 400]], "_BINORMAL",
     short_n),
    ("BINORMAL", "SHORT4", 1, [[1, -2, 3, -4], [32767, -32768, 0, 0], [5, 6, 7, 8], [9, 10, 11, 12]], "_BINORMAL_1", ints),
    ("PSIZE", "UDEC3", 0, [[0, 1, 1023], [512, 511, 7], [100, 200, 300], [1, 2, 3]], "_PSIZE", ints),
    # (the conversion skips a minus sign before an element's first DEC3N number: none here)
    ("FOG", "DEC3N", 0, [[511, -511, 0], [1, -1, 256], [256, -100, -512], [0, 0, 0]], "_FOG", dec3_n),
]


def text(rows):
    return "\n".join(" ".join(repr(float(c)) if isinstance(c, float) else str(c) for c in r) for r in rows)


def mesh_export(name, index_type, elements, indices, separate=None):
    streams = "".join('    <DATA Semantic="%s" Type="%s" SemanticIndex="%d" ElementCount="%d">\n%s\n    </DATA>\n'
                      % (s, t, i, len(rows), text(rows)) for s, t, i, rows, _, _ in elements)
    if separate:
        streams += '    <DATA Semantic="TEXCOORD" Type="FLOAT4" SemanticIndex="7" ElementCount="2" Instance="1">\n' \
                   '%s\n    </DATA>\n' % text(separate)
    return ('<?xml version="1.0" encoding="utf-8"?>\n<MODELMESHDATA Name="%s" Version="1">\n'
            '  <MESHGROUP Name="%s_group">\n%s'
            '    <DATA Semantic="Indices" IndexType="%s" IndexCount="%d" PrimitiveType="TRIANGLES">%s</DATA>\n'
            '  </MESHGROUP>\n</MODELMESHDATA>\n') % (name, name, streams, index_type, len(indices),
                                                  " ".join(map(str, indices)))


# A second mesh: 32-bit indices; a normal that is not of unit length and a three-float tangent
# (glTF's NORMAL and TANGENT cannot hold them: application-specific attributes), and a separate
# instanced stream (in the primitive's extras).
ELEMENTS32 = [
    ELEMENTS[0],
    ("NORMAL", "FLOAT3", 0, [[0, 2, 0], [0, 0, 1], [1, 0, 0], [0, -1, 0]], "_NORMAL", floats),
    ("TANGENT", "FLOAT3", 0, [[1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 0, 0]], "_TANGENT", floats),
]
SEPARATE = [[0, 0, 0, 1], [2, 0, 5, 1]]
INDICES = [0, 1, 2, 0, 2, 3]


def check_mesh(glb, elements, index_values, what):
    gltf = read_glb(glb)
    doc = gltf[0]
    meshes = doc.get("meshes", [])
    if not check(len(meshes) == 1 and len(meshes[0]["primitives"]) == 1, "%s: one mesh, one primitive" % what):
        return None
    p = meshes[0]["primitives"][0]
    expected_names = {e[4] for e in elements}
    check(set(p["attributes"]) == expected_names,
          "%s: attributes %s, expected %s" % (what, sorted(p["attributes"]), sorted(expected_names)))
    for semantic, type_, index, rows, name, decode in elements:
        if name not in p["attributes"]:
            continue
        got = accessor(gltf, p["attributes"][name])
        want = decode(rows)
        check(got == want, "%s: %s (%s %s %d): %s, expected %s" % (what, name, semantic, type_, index, got, want))
    got_indices = [v[0] for v in accessor(gltf, p["indices"])]
    check(got_indices == index_values, "%s: indices %s" % (what, got_indices))
    return p


def mesh_tests(tmp):
    src = os.path.join(tmp, "meshes")
    os.makedirs(src)
    with open(os.path.join(src, "every_type.msh.xml"), "w") as f:
        f.write(mesh_export("every_type", "Index16", ELEMENTS, INDICES))
    with open(os.path.join(src, "wide.msh.xml"), "w") as f:
        f.write(mesh_export("wide", "Index32", ELEMENTS32, INDICES, SEPARATE))
    inputs = [os.path.join(src, n) for n in ("every_type.msh.xml", "wide.msh.xml")]
    pc = convert(tmp, "pc", inputs, "mmdtogff")
    x360 = convert(tmp, "x360", inputs, "mmdtogff")
    # The byte-swap conversion makes big-endian buffers; the export finds that out itself.
    swapped = convert(tmp, "x360", [os.path.join(pc, n) for n in ("every_type.msh", "wide.msh")], "byteswapgff",
                      "swapped")
    glbs = []
    for folder in (pc, x360, swapped):
        for name, elements in (("every_type", ELEMENTS), ("wide", ELEMENTS32)):
            glb = os.path.join(tmp, "%s-%s.glb" % (os.path.basename(folder), name))
            export(glb, [os.path.join(folder, name + ".msh")])
            glbs.append(glb)
            p = check_mesh(glb, elements, INDICES, glb)
            if p and name == "wide":
                doc = read_glb(glb)[0]
                check(doc["accessors"][p["indices"]]["componentType"] == 5125, "%s: 32-bit indices" % glb)
                streams = p.get("extras", {}).get("separateStreams", [])
                check(len(streams) == 1 and streams[0]["values"] == SEPARATE and streams[0]["instanced"],
                      "%s: the instanced stream in extras: %s" % (glb, streams))
            if p and name == "every_type":
                doc = read_glb(glb)[0]
                pos = doc["accessors"][p["attributes"]["POSITION"]]
                check(pos["min"] == [-1, 0, -1] and pos["max"] == [1, 0.5, 1],
                      "%s: POSITION bounds %s %s" % (glb, pos["min"], pos["max"]))
    # Told the wrong byte order, the export of a little-endian console file reads other values.
    wrong = os.path.join(tmp, "wrong-order.glb")
    export(wrong, ["--mesh-buffers", "big", os.path.join(x360, "every_type.msh")])
    check(read_glb(wrong) != read_glb(glbs[0]), "--mesh-buffers big changes the reading")
    validate(glbs)
    # A model hierarchy that names a mesh group of the generated mesh (found beside it).
    hierarchy = os.path.join(src, "every_typemmh.xml")
    with open(hierarchy, "w") as f:
        f.write('<ModelHierarchy Name="holder" ModelDataName="every_type">\n'
                '  <MeshHierarchy Name="part" MeshGroupName="every_type_group">\n'
                '    <Translation>1 2 3 1</Translation><Rotation>0 0.6 0 0.8</Rotation>\n'
                '  </MeshHierarchy>\n</ModelHierarchy>\n')
    for folder, platform in ((pc, "pc"), (x360, "x360")):
        convert(tmp, platform, [hierarchy])
        glb = os.path.join(tmp, "holder-%s.glb" % platform)
        export(glb, [os.path.join(folder, "every_typemmh")])
        validate([glb])
        gltf = read_glb(glb)
        part = node_named(gltf[0], "part")
        check(part.get("translation") == [1, 2, 3] and part.get("rotation") == [0, f32(0.6), 0, f32(0.8)],
              "%s: placement of the mesh hierarchy: %s" % (glb, part))
        if check("mesh" in part, "%s: the mesh hierarchy draws its mesh group" % glb):
            p = gltf[0]["meshes"][part["mesh"]]["primitives"][0]
            check(accessor(gltf, p["attributes"]["POSITION"]) == position(ELEMENTS[0][3]), "%s: its positions" % glb)


# ---- Examples: hierarchies, lights, shapes and cooked blocks --------------------------------
def find_structs(value, code, out):
    if isinstance(value, dict):
        if value.get("struct") == code:
            out.append(value)
        for v in value.values():
            find_structs(v, code, out)
    elif isinstance(value, list):
        for v in value:
            find_structs(v, code, out)
    return out


def cooked_vertices(block):
    """The vertices of a KCVX or KTRI block (docs/cooked-formats.md)."""
    kind = block[:4]
    little = struct.unpack_from("<I", block, 4)[0] == 0
    order = "<" if little else ">"
    count = struct.unpack_from(order + "I", block, 20)[0]
    first = {b"KCVX": 96, b"KTRI": 120}[kind]
    values = struct.unpack_from(order + "%df" % (3 * count), block, first)
    return kind, [list(values[3 * i:3 * i + 3]) for i in range(count)]


def extent(points):
    return [min(p[i] for p in points) for i in range(3)], [max(p[i] for p in points) for i in range(3)]


def example_tests(tmp):
    samples = sorted(os.path.join(EXAMPLES, n) for n in os.listdir(EXAMPLES)
                     if n.endswith("mmh.xml") or n.endswith(".msh.xml"))
    glbs = []
    for platform in ("pc", "x360"):
        folder = convert(os.path.join(tmp, "examples"), platform, samples, "mmdtogff")
        outputs = sorted(os.path.join(folder, n) for n in os.listdir(folder))
        for o in outputs:
            glb = os.path.join(tmp, "%s-%s.glb" % (platform, os.path.basename(o)))
            export(glb, [o])
            glbs.append(glb)
        everything = os.path.join(tmp, "%s-everything.glb" % platform)
        export(everything, outputs)
        glbs.append(everything)

        # Shapes of the crate: placement, tessellated extents, cooked vertices.
        phy = os.path.join(folder, "crate_physics.phy")
        glb = os.path.join(tmp, "%s-crate_physics.phy.glb" % platform)
        gltf = read_glb(glb)
        doc = gltf[0]
        code, out, err = run([GFFDUMP, phy])
        shapes = {s["fields"]["6241"]["value"]: s for s in find_structs(json.loads(out)["data"], "shap", [])}
        check(set(shapes) == {"lid", "knob", "handle", "hull", "wedge"}, "crate shapes: %s" % sorted(shapes))
        collision = [i for i, m in enumerate(doc["materials"]) if m["name"] == "collision"]
        check(len(collision) == 1 and doc["materials"][collision[0]].get("alphaMode") == "BLEND",
              "one translucent collision material")

        def positions(node):
            p = doc["meshes"][node["mesh"]]["primitives"][0]
            check(p["material"] == collision[0], "%s is drawn in the collision material" % node["name"])
            return accessor(gltf, p["attributes"]["POSITION"])

        lid = node_named(doc, "lid")
        check(lid.get("translation") == [0, 0, 1], "lid position: %s" % lid.get("translation"))
        check(extent(positions(lid)) == ([-0.5, -1, -1.5], [0.5, 1, 1.5]), "lid is a 1 x 2 x 3 box centred on its node")
        knob = node_named(doc, "knob")
        lo, hi = extent(positions(knob))
        check(all(abs(v + 1) < 1e-6 for v in lo) and all(abs(v - 1) < 1e-6 for v in hi), "knob: a sphere of radius 1")
        handle = node_named(doc, "handle")
        lo, hi = extent(positions(handle))
        check(abs(hi[1] - 2) < 1e-6 and abs(lo[1] + 2) < 1e-6 and abs(hi[0] - 1) < 1e-6,
              "handle: a capsule of radius 1 and height 2 along Y: %s %s" % (lo, hi))
        check(handle.get("rotation") == [0, f32(0.7071068), 0, f32(0.7071068)], "handle rotation %s" % handle.get("rotation"))
        for name, kind in (("wedge", b"KCVX"), ("hull", b"KTRI")):
            block = bytes.fromhex(shapes[name]["fields"]["6998"]["value"]["target"]["value"]["fields"]["6077"]["value"])
            got_kind, vertices = cooked_vertices(block)
            check(got_kind == kind, "%s: a %s block" % (name, kind))
            check(positions(node_named(doc, name)) == vertices,
                  "%s (%s): the glTF's vertices are the cooked block's" % (name, platform))
        # Collision objects below their mesh hierarchies.
        body = doc["nodes"].index(node_named(doc, "body"))
        check(parent_of(doc, parent_of(doc, doc["nodes"].index(lid))) == body, "the crate's shapes are below 'body'")

        # With its .mmh, the collision hangs below the hierarchy's own "body" node; the scene's
        # one root turns Z up into glTF's Y up (a quarter turn about X), or not with --keep-axes.
        both = os.path.join(tmp, "%s-crate-both.glb" % platform)
        export(both, [os.path.join(folder, "crate_physics.mmh"), phy])
        doc = read_glb(both)[0]
        body = doc["nodes"].index(node_named(doc, "body"))
        check(parent_of(doc, parent_of(doc, doc["nodes"].index(node_named(doc, "wedge")))) == body,
              "with the .mmh, the wedge's collision object is below the hierarchy's body node")
        roots = doc["scenes"][0]["nodes"]
        check(len(roots) == 1 and doc["nodes"][roots[0]].get("rotation") == [-(0.5 ** 0.5), 0, 0, 0.5 ** 0.5],
              "one root turning Z up to Y up: %s" % [doc["nodes"][r] for r in roots])
        kept = os.path.join(tmp, "%s-crate-kept.glb" % platform)
        export(kept, ["--keep-axes", phy])
        doc = read_glb(kept)[0]
        check("rotation" not in doc["nodes"][doc["scenes"][0]["nodes"][0]], "--keep-axes: the root is not turned")
        validate([both, kept])

        # --collision-edges: a box is its twelve edges (no diagonals), as lines.
        edges = os.path.join(tmp, "%s-crate-edges.glb" % platform)
        export(edges, ["--collision-edges", phy])
        gltf = read_glb(edges)
        p = gltf[0]["meshes"][node_named(gltf[0], "lid")["mesh"]]["primitives"][0]
        corners = accessor(gltf, p["attributes"]["POSITION"])
        pairs = [tuple(v[0] for v in accessor(gltf, p["indices"]))[i:i + 2] for i in range(0, 24, 2)]
        check(p["mode"] == 1 and len(pairs) == 12 and
              all(sum(corners[a][k] != corners[b][k] for k in range(3)) == 1 for a, b in pairs),
              "the lid's edges: %d, each along one axis" % len(pairs))
        validate([edges])

        # The crate draws the render mesh its hierarchy names, from crate_data.msh beside it.
        gltf = read_glb(os.path.join(tmp, "%s-crate.mmh.glb" % platform))
        xml = open(os.path.join(EXAMPLES, "crate_data.msh.xml")).read()
        body_text = xml[xml.index('"crate_body"'):]
        body_text = body_text[body_text.index(">", body_text.index("POSITION")) + 1:body_text.index("</DATA>")]
        numbers = [float(t) for t in body_text.split()]
        expected = [[f32(c) for c in numbers[i:i + 3]] for i in range(0, len(numbers), 4)]
        body = node_named(gltf[0], "body")
        if check("mesh" in body, "the crate's body draws crate_body"):
            p = gltf[0]["meshes"][body["mesh"]]["primitives"][0]
            check(accessor(gltf, p["attributes"]["POSITION"]) == expected, "crate_body's positions")
        check("mesh" in node_named(gltf[0], "lid"), "the crate's lid draws crate_lid")

        # The lamp post: placement and the point light.
        glb = os.path.join(tmp, "%s-lamp_post.mmh.glb" % platform)
        doc = read_glb(glb)[0]
        post, bulb = node_named(doc, "post"), node_named(doc, "bulb")
        check(post.get("rotation") == [0, 0, f32(0.7071068), f32(0.7071068)], "post rotation %s" % post.get("rotation"))
        check(bulb.get("translation") == [0, 0, f32(3.8)], "bulb translation %s" % bulb.get("translation"))
        check(parent_of(doc, doc["nodes"].index(bulb)) == doc["nodes"].index(post), "the bulb hangs below the post")
        lights = doc.get("extensions", {}).get("KHR_lights_punctual", {}).get("lights", [])
        light = bulb.get("extensions", {}).get("KHR_lights_punctual", {}).get("light")
        if check(light is not None and light < len(lights), "the bulb is a KHR_lights_punctual light"):
            check(lights[light]["type"] == "point" and lights[light]["color"] == [1, f32(0.9), f32(0.6)] and
                  lights[light]["range"] == 6.5, "the bulb's light: %s" % lights[light])
        for name in ("fill", "probe", "moss", "lean_here", "base"):
            check(node_named(doc, name).get("extras", {}).get("struct") is not None, "%s: a node with its fields" % name)
        check(node_named(doc, "lean_here").get("translation") == [f32(0.4), 0, 0], "use point placement")

        # The sparks' spawn volume: its triangle, in its own translucent material.
        gltf = read_glb(os.path.join(tmp, "%s-sparks.mmh.glb" % platform))
        volume = node_named(gltf[0], "spnv")
        if check("mesh" in volume, "the spawn volume is drawn"):
            p = gltf[0]["meshes"][volume["mesh"]]["primitives"][0]
            check(accessor(gltf, p["attributes"]["POSITION"]) == [[0, 0, 0], [1, 0, 0], [0, 1, 0]] and
                  [v[0] for v in accessor(gltf, p["indices"])] == [0, 1, 2] and
                  gltf[0]["materials"][p["material"]]["name"] == "spawn volume", "the spawn volume's triangle")

        # The cloth banner draws its mesh group.
        gltf = read_glb(os.path.join(tmp, "%s-cloth_banner.mmh.glb" % platform))
        drawn = [n for n in gltf[0]["nodes"] if "mesh" in n]
        if check(len(drawn) == 1, "the cloth banner has one mesh"):
            p = gltf[0]["meshes"][drawn[0]["mesh"]]["primitives"][0]
            check(accessor(gltf, p["attributes"]["POSITION"]) ==
                  [[x, 0, z] for z in (0, -0.5, -1) for x in (0, 0.5, 1)], "the banner's positions")
            check(accessor(gltf, p["attributes"]["NORMAL"]) == [[0, -1, 0]] * 9, "the banner's normals")
            check([v[0] for v in accessor(gltf, p["indices"])] ==
                  [0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5, 3, 6, 4, 4, 6, 7, 4, 7, 5, 5, 7, 8], "the banner's triangles")
    validate(glbs)


# ---- Refusals -------------------------------------------------------------------------------
def refusal_tests(tmp):
    bad = os.path.join(tmp, "bad.msh")
    with open(bad, "wb") as f:
        f.write(b"GFF V4.0PC  MESHV0.1" + b"\xff" * 40)
    code, _, err = run([GFFDUMP, "--gltf", os.path.join(tmp, "bad.glb"), bad])
    check(code == 1 and "damaged GFF file" in err and not os.path.exists(os.path.join(tmp, "bad.glb")),
          "a damaged file is refused: %d %s" % (code, err))
    code, _, err = run([GFFDUMP, "--gltf"])
    check(code == 2 and "usage" in err, "--gltf without a file name is a usage error")
    # A refused input among good ones: the others are exported, the exit code says 1.
    good = os.path.join(tmp, "examples", "pc", "crate_physics.phy")
    mixed = os.path.join(tmp, "mixed.glb")
    code, _, err = run([GFFDUMP, "--gltf", mixed, bad, good])
    check(code == 1 and "bad.msh: damaged GFF file" in err and os.path.exists(mixed), "mixed inputs: %d %s" % (code, err))
    if os.path.exists(mixed):
        check(node_named(read_glb(mixed)[0], "wedge").get("mesh") is not None, "the good input is exported")


def damaged_and_odd_inputs(tmp):
    """A damaged cooked block, an index past the vertices, shapes that cannot be drawn: the
    export names them, leaves them out, and stays valid."""
    src = os.path.join(tmp, "odd")
    os.makedirs(src)
    with open(os.path.join(src, "oddmmh.xml"), "w") as f:
        f.write('<ModelHierarchy Name="odd"><MeshHierarchy Name="b"><CollisionObject CollisionGroup="None">'
                '<Shape Name="tube" Type="Cylinder" Position="0 0 0 1" Rotation="0 0 0 1" CollisionGroup="None"/>'
                '<Shape Name="empty" Type="Mesh" Position="0 0 0 1" Rotation="0 0 0 1" CollisionGroup="None"/>'
                '<Shape Name="hull" Type="Convex" Position="0 0 0 1" Rotation="0 0 0 1" CollisionGroup="None">'
                '<VertexData>0 0 0 1 0 0 0 1 0 0 0 1</VertexData><IndexData>0 1 2</IndexData></Shape>'
                '</CollisionObject></MeshHierarchy></ModelHierarchy>')
    with open(os.path.join(src, "past.msh.xml"), "w") as f:
        f.write(mesh_export("past", "Index16", ELEMENTS[:1], [0, 1, 2, 0, 2, 7]))
    out = convert(tmp, "pc", [os.path.join(src, "oddmmh.xml")], subfolder="odd-pc")
    convert(tmp, "pc", [os.path.join(src, "past.msh.xml")], "mmdtogff", subfolder="odd-pc")
    phy = os.path.join(out, "oddphy")
    data = bytearray(open(phy, "rb").read())
    at = data.find(b"KCVX")
    check(at > 0, "the convex shape was cooked")
    data[at + 12] ^= 0x40  # the block's size word: the cooking library refuses the block
    damaged = os.path.join(out, "damagedphy")
    open(damaged, "wb").write(bytes(data))
    glbs = []
    for name, files in (("odd", [phy]), ("damaged", [damaged]), ("past", [os.path.join(out, "past.msh")])):
        glb = os.path.join(tmp, "odd-%s.glb" % name)
        err = export(glb, files)
        glbs.append(glb)
        doc = read_glb(glb)[0]
        if name == "odd":
            check("mesh" not in node_named(doc, "tube") and "mesh" not in node_named(doc, "empty") and
                  "mesh" in node_named(doc, "hull"), "unknown and uncooked shapes are empty nodes")
            check('shape "empty": no cooked bytes' in err, "an uncooked mesh shape is named: %s" % err)
        elif name == "damaged":
            hull = node_named(doc, "hull")
            check("mesh" not in hull and "cooked convex mesh refused" in hull.get("extras", {}).get("error", "") and
                  'shape "hull": cooked convex mesh refused' in err, "a damaged block is refused: %s %s" % (hull, err))
        else:
            p = doc["meshes"][0]["primitives"][0]
            check([v[0] for v in accessor(read_glb(glb), p["indices"])] == [0, 1, 2] and
                  p["extras"].get("droppedTriangles") == 1, "the triangle with index 7 of 4 vertices is left out")
    validate(glbs)


def main():
    if not os.path.isdir(os.path.join(VALIDATOR, "node_modules", "gltf-validator")):
        print("gltf-validator is not installed in %s: run ./test.sh (or kordane_install_gltf_tools of "
              "scripts/common.sh)" % VALIDATOR, file=sys.stderr)
        return 1
    tmp = tempfile.mkdtemp(prefix="kordane-gltf-")
    try:
        mesh_tests(tmp)
        example_tests(tmp)
        refusal_tests(tmp)
        damaged_and_odd_inputs(tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return verdict(FAILURES)


if __name__ == "__main__":
    sys.exit(main())
