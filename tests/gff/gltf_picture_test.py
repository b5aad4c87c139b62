#!/usr/bin/env python3
"""Pictures of the examples (scripts/gltf-thumbnail.sh: gffdump --gltf, f3d under xvfb-run):
each view must show the object (pixels that differ from the background cover a plausible share
of the frame) and the collision colour where the sample has collision, not where it has none.
Skipped (exit 77) with a message only where f3d or xvfb-run is not installed.

usage: gltf_picture_test.py ASSETPROC GFFDUMP
"""
import os
import shutil
import subprocess
import sys
import tempfile

from verdict import verdict

try:
    from PIL import Image
except ImportError:  # another python3 first on the PATH: Debian's has python3-pil
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

ASSETPROC, GFFDUMP = sys.argv[1:3]
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "gltf-thumbnail.sh")
W, H = 320, 240
BACKGROUND = (51, 51, 51)  # --bg-color 0.2,0.2,0.2


def is_collision(p):  # the translucent orange of the "collision" material, lit or in shade
    r, g, b = p
    return r >= 60 and r > 1.4 * g and r > 2.0 * b


def is_render_mesh(p):  # the grey "render" material, lit: brighter than the background, no hue
    return min(p) > 70 and max(p) - min(p) < 24


def differs(p):
    return max(abs(a - b) for a, b in zip(p, BACKGROUND)) > 12


def main():
    for tool in ("f3d", "xvfb-run"):
        if shutil.which(tool) is None:
            print("SKIPPED: %s is not installed here (Debian packages f3d and xvfb; ./test.sh installs them "
                  "where they can be installed): no picture test" % tool)
            return 77
    tmp = tempfile.mkdtemp(prefix="kordane-picture-")
    failures = []
    try:
        out = os.path.join(tmp, "pc")
        samples = [os.path.join(ROOT, "examples", n) for n in
                   ("crate_physics.mmh.xml", "joints.mmh.xml", "cloth_banner.mmh.xml", "two_groups.msh.xml",
                    "crate.mmh.xml", "crate_data.msh.xml")]
        for s in samples:
            r = subprocess.run([ASSETPROC, "-outdir", out + "/", "mmdtogff", s], capture_output=True, text=True)
            if r.returncode != 0:
                failures.append("converting %s: %s" % (s, r.stderr))
        # One row per scene: the least share of each view in the collision colour (surfaces when
        # the scene is collision only, edges over the render mesh otherwise; 0: no collision), and
        # whether a grey render mesh shows (None: not checked; the two-group sample's vertex
        # colours tint it).
        scenes = [
            (["crate_physics.phy"], 0.02, False),
            (["joints.phy"], 0.02, False),
            (["cloth_banner.mmh"], 0, True),
            (["two_groups.msh"], 0, None),
            (["crate.mmh", "crate.phy"], 0.002, True),  # the crate_data.msh beside it
            (["two_groups.msh", "crate_physics.phy"], 0.01, None),
        ]
        args = ["bash", SCRIPT, "--gffdump", GFFDUMP, "--size", "%d,%d" % (W, H), os.path.join(tmp, "p.png")]
        for i, (files, _, _) in enumerate(scenes):
            if i:
                args.append("+")
            args += [os.path.join(out, f) for f in files]
        r = subprocess.run(args, capture_output=True, text=True)
        if r.returncode != 0:
            failures.append("gltf-thumbnail.sh: exit %d\n%s" % (r.returncode, r.stderr))
        else:
            picture = Image.open(os.path.join(tmp, "p.png")).convert("RGB")
            if picture.size != (2 * W, H * len(scenes)):
                failures.append("picture of %s pixels, expected %s" % (picture.size, (2 * W, H * len(scenes))))
            else:
                pixels = picture.load()
                for row, (files, collision, mesh) in enumerate(scenes):
                    for column, view in enumerate(("front", "three-quarter")):
                        cell = [pixels[column * W + x, row * H + y] for y in range(H) for x in range(W)]
                        shown = sum(1 for p in cell if differs(p)) / len(cell)
                        orange = sum(1 for p in cell if is_collision(p)) / len(cell)
                        grey = sum(1 for p in cell if is_render_mesh(p)) / len(cell)
                        what = "%s, %s view" % (" + ".join(files), view)
                        print("%s: %.1f%% of the frame drawn, %.2f%% in the collision colour, %.1f%% grey" %
                              (what, 100 * shown, 100 * orange, 100 * grey))
                        if not 0.03 <= shown <= 0.9:
                            failures.append("%s: %.3f of the frame drawn" % (what, shown))
                        if collision and orange < collision:
                            failures.append("%s: too little collision colour (%.4f)" % (what, orange))
                        if not collision and orange > 0.001:
                            failures.append("%s: collision colour without collision (%.4f)" % (what, orange))
                        if mesh is not None and mesh != (grey > 0.03):
                            failures.append("%s: render mesh %s (%.4f grey)" % (what, "missing" if mesh else "unexpected",
                                                                                grey))
        # A missing tool is reported as such by the script (exit 3), never as a picture.
        env = dict(os.environ, PATH="/nonexistent")
        r = subprocess.run(["/bin/bash", SCRIPT, os.path.join(tmp, "q.png"), os.path.join(out, "joints.phy")],
                           capture_output=True, text=True, env=env)
        if r.returncode != 3 or "f3d is not installed" not in r.stderr or os.path.exists(os.path.join(tmp, "q.png")):
            failures.append("without f3d: exit %d %s" % (r.returncode, r.stderr))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return verdict(failures)


if __name__ == "__main__":
    sys.exit(main())
