#!/usr/bin/env bash
# Which files an input gives, three times over: assetproc_convert() (CMake) and
# scripts/assetproc-slurm.sh each predict the outputs of an input from its name, and the build
# and the incremental cluster run rely on that prediction. A table of names, with odd letter
# cases and repeated endings, checked against both predictions and, wherever a sample of that
# kind exists, against the files the real converter writes for it.
# Prints PASS or FAIL on its last line; exit code 0 only on PASS.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$(cd "${1:-build}" && pwd)
assetproc=$build/assetproc
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "output names: $*" >&2; failures=$((failures + 1)); }

# name | byteswap | the outputs (- for none) | sample to convert under that name (- for none)
cases=$(cat <<'TABLE'
footsteps.evt      |  | footsteps.evt                      | footsteps.evt
STEPS.EVT          |  | STEPS.EVT                          | footsteps.evt
two words.evt      |  | two words.evt                      | footsteps.evt
tree.Anb           |  | tree.Anb                           | locomotion.anb
run.ani.xml        |  | run.ani run.gad                    | walk.ani.xml
RUN.ANI.XML        |  | RUN.ANI.XML.ani RUN.ANI.XML.gad    | walk.ani.xml
a.ani.xml.ani.xml  |  | a.ani a.gad                        | walk.ani.xml
wall.msh.xml       |  | wall.msh                           | two_groups.msh.xml
MESH.MSH.XML       |  | MESH.MSH                           | two_groups.msh.xml
a.xml.msh.xml      |  | a                                  | two_groups.msh.xml
wallmsh.xml        |  | wallmsh                            | two_groups.msh.xml
prop.mdi.xml       |  | prop.mdi                           | two_groups.msh.xml
rock.mmh.xml       |  | rock.mmh rock.phy                  | crate.mmh.xml
ROCK.MMH.XML       |  | ROCK.MMH.XMLmmh ROCK.MMH.XMLphy    | crate.mmh.xml
rockmmh.xml        |  | rockmmh rockphy                    | sparks.mmh.xml
b.mmh.xml.mmh.xml  |  | b.mmh b.phy                        | lamp_post.mmh.xml
readme.txt         |  | -                                  | readme.txt
walk.ani           |  | -                                  | -
evt                |  | -                                  | -
steps.evt          | y| steps.evt                          | pc:footsteps.evt
two_groups.msh     | y| two_groups.msh                     | pc:two_groups.msh    
notes.txt          | y| notes.txt                          | -
TABLE
)

mkdir -p "$tmp/names" "$tmp/byteswap-names" "$tmp/pc"
"$assetproc" -outdir "$tmp/pc" -platform pc mmdtogff -indir examples >/dev/null 2>&1 || fail "converting examples/ failed"
n=0
while IFS='|' read -r name swap expected sample; do
    name=$(echo $name) swap=$(echo $swap) expected=$(echo $expected) sample=$(echo $sample)
    n=$((n + 1))
    [ "$expected" = - ] && expected=""
    flags=() cflags=()
    [ "$swap" = y ] && flags=(--byteswap) cflags=(BYTESWAP)
    want="convert $name -> $expected"
    [ -n "$expected" ] || want="skipped $name"

    got=$(cmake -P tests/integration/print_outputs.cmake -- "${cflags[@]}" "$name" 2>&1)
    [ "$got" = "$want" ] || fail "assetproc_convert: [$got] for $name, not [$want]"

    mkdir -p "$tmp/case$n"
    : >"$tmp/case$n/$name"
    got=$("$root/scripts/assetproc-slurm.sh" --dry-run --platform pc --outdir "$tmp/none" --assetproc "$assetproc" \
          "${flags[@]}" "$tmp/case$n/$name" 2>&1 | grep -v '^assetproc-slurm:' | sed "s#$tmp/case$n/##; s#^skipped (no conversion takes it): #skipped #")
    [ "$got" = "$want" ] || fail "assetproc-slurm.sh: [$got] for $name, not [$want]"

    # The converter itself, where a sample of the kind exists.
    [ "$sample" = - ] && continue
    in=$tmp/in$n
    mkdir -p "$in" "$tmp/out$n"
    case $sample in
    pc:*) cp "$tmp/pc/${sample#pc:}" "$in/$name" ;;
    *.ani.xml)
        stem=${name%%.ani.xml*}
        sed "0,/Name=\"walk.ani\"/s//Name=\"$stem.ani\"/" "examples/$sample" >"$in/$name" ;;
    *) cp "examples/$sample" "$in/$name" ;;
    esac
    option=mmdtogff
    [ "$swap" = y ] && option=byteswapgff
    "$assetproc" -outdir "$tmp/out$n" -platform x360 $option "$in/$name" >"$tmp/log$n" 2>&1 ||
        { cat "$tmp/log$n" >&2; fail "the converter failed on $name"; }
    written=$(cd "$tmp/out$n" && LC_ALL=C ls -A | tr '\n' ' ' | sed 's/ $//')
    [ "$written" = "$(echo $expected | tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')" ] ||
        fail "the converter wrote [$written] for $name, not [$expected]"
done <<<"$cases"

if [ "$failures" -eq 0 ]; then echo "PASS output_names_test: $n names, CMake and Slurm predictions and the converter agree"; exit 0; fi
echo "FAIL output_names_test: $failures check(s) failed"
exit 1
