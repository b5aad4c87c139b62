#!/usr/bin/env bash
# A picture of converted files without a viewer:
#
#     scripts/gltf-thumbnail.sh [--gffdump PATH] [--size W,H] OUT.png SCENE [+ SCENE]...
#
# A SCENE is one or more converted files (MESH files, .mmh, .phy), exported together with
# `gffdump --gltf --no-lights`, or one .glb file. Each scene is one row of the picture: a front
# and a three-quarter view side by side, W x H pixels each (default 400,300), the render mesh in
# grey, the collision in orange: as surfaces when the scene is collision only (.phy files), as
# edges over the render mesh when it has one (f3d draws every surface opaque, so surfaces would
# hide the mesh inside them). f3d renders offscreen under xvfb-run; python3 with PIL joins the
# views.
#
# Exit code 0 when the picture was written, 1 when something failed, 2 for a usage error, 3 when
# f3d or xvfb-run is missing (Debian packages f3d and xvfb).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
gffdump=""
size="400,300"
usage() {
    echo "usage: $0 [--gffdump PATH] [--size W,H] OUT.png SCENE [+ SCENE]..." >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case "$1" in
    --gffdump) [ $# -ge 2 ] || usage; gffdump=$2; shift 2 ;;
    --size) [ $# -ge 2 ] || usage; size=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
    esac
done
[ $# -ge 2 ] || usage
[[ "$size" =~ ^[1-9][0-9]{0,3},[1-9][0-9]{0,3}$ ]] || { echo "$0: --size takes W,H in pixels" >&2; exit 2; }
out=$1
shift

for tool in f3d xvfb-run; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$0: $tool is not installed (Debian packages f3d and xvfb): no picture" >&2
        exit 3
    fi
done
python=""
for p in python3 /usr/bin/python3; do
    if command -v "$p" >/dev/null 2>&1 && "$p" -c 'import PIL' 2>/dev/null; then python=$p; break; fi
done
[ -n "$python" ] || { echo "$0: python3 with PIL (Debian python3-pil) is needed to join the views" >&2; exit 1; }
if [ -z "$gffdump" ]; then
    for g in "$here/../build/tools/gffdump/gffdump" "$(command -v gffdump || true)"; do
        if [ -n "$g" ] && [ -x "$g" ]; then gffdump=$g; break; fi
    done
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One scene: its .glb, then the two views.
views=()
scene=0
render_scene() {
    local glb
    if [ $# -eq 1 ] && [[ "$1" == *.glb ]]; then
        glb=$1
    else
        [ -n "$gffdump" ] || { echo "$0: gffdump not found (use --gffdump PATH)" >&2; exit 1; }
        glb="$scratch/scene$scene.glb"
        local style=() f
        for f in "$@"; do
            case "$f" in *phy) ;; *) style=(--collision-edges) ;; esac
        done
        "$gffdump" --gltf "$glb" --no-lights "${style[@]}" -- "$@" ||
            { echo "$0: gffdump --gltf failed on: $*" >&2; exit 1; }
    fi
    local view angles
    for view in front three-quarter; do
        if [ "$view" = front ]; then angles=(--camera-azimuth-angle=0 --camera-elevation-angle=0)
        else angles=(--camera-azimuth-angle=40 --camera-elevation-angle=25); fi
        local png="$scratch/scene$scene-$view.png"
        xvfb-run -a f3d --quiet --output="$png" --resolution="$size" --bg-color=0.2,0.2,0.2 --fxaa --depth-peeling \
            "${angles[@]}" "$glb" >"$scratch/f3d.log" 2>&1 || true
        if [ ! -s "$png" ]; then
            cat "$scratch/f3d.log" >&2
            echo "$0: f3d made no picture of $glb" >&2
            exit 1
        fi
        views+=("$png")
    done
    scene=$((scene + 1))
}

files=()
for a in "$@"; do
    if [ "$a" = "+" ]; then
        [ ${#files[@]} -gt 0 ] || usage
        render_scene "${files[@]}"
        files=()
    else
        files+=("$a")
    fi
done
[ ${#files[@]} -gt 0 ] || usage
render_scene "${files[@]}"

# The views: two per row, one row per scene.
"$python" - "$out" "${views[@]}" <<'EOF'
import sys
from PIL import Image
out, views = sys.argv[1], [Image.open(v).convert("RGB") for v in sys.argv[2:]]
w, h = views[0].size
picture = Image.new("RGB", (2 * w, h * (len(views) // 2)))
for i, v in enumerate(views):
    picture.paste(v, ((i % 2) * w, (i // 2) * h))
picture.save(out)
EOF
