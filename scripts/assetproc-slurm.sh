#!/usr/bin/env bash
# Converts exported assets on a Slurm cluster: one job array, each task converting its share of
# the inputs with assetproc, one input per call, so that every failure is reported.
#
#   scripts/assetproc-slurm.sh --platform pc|x360|ps3 --outdir DIR [options] INPUT... [-- SBATCH-ARG...]
#
# INPUT is a file or a folder (its files, not its subfolders, as `assetproc -indir` takes them).
# DIR, the inputs and the converter must be reachable under the same paths from every node
# (shared storage). Options:
#   --assetproc PATH  the converter (default: assetproc from PATH)
#   --tasks N         tasks of the job array (default: one per input, at most 100)
#   --byteswap        byte-swap finished GFF files (every input keeps its name)
#   --max-running N   at most N tasks at a time (the job array's own throttle, --array=...%N)
#   --force           convert every input, also those whose outputs are up to date
#   --dry-run         print "convert INPUT -> OUTPUT..." for every input that would be converted,
#                     submit nothing
# Arguments after `--` go to sbatch as they are, after the script's own (--array, --wait,
# --job-name, --chdir, --output): partition, time limit, memory, account, requeueing. Scheduling,
# limits and retries are Slurm's; the script adds none of its own.
#
# Which files an input gives is the converter's rule: *.evt and *.anb the same name, *.ani.xml
# <stem>.ani and <stem>.gad, *msh.xml and *mdi.xml the name up to its first ".xml" (converted with
# the option word mmdtogff, given automatically), *mmh.xml <stem>mmh and <stem>phy; with
# --byteswap the same name. Inputs no conversion takes are listed as skipped, as the converter
# skips them. Only inputs whose outputs are missing or older than the input are submitted;
# when none is, nothing is submitted.
#
# Each run keeps its files in DIR/.assetproc-slurm/run.XXXXXX: the input list, and per input
# N.status (the converter's exit code), N.err (its standard error) and N.log (its log, unless
# ASSETPROC_LOG is set), plus Slurm's slurm-JOB_TASK.out. A run without failures removes its
# folder; the folder of a run with failures stays until the next run that submits a job.
# The script waits for the job, prints every failed input with the converter's messages and
# exits 1 when any input failed, 0 otherwise (2 for a usage error).
set -uo pipefail
export LC_ALL=C   # name endings fold ASCII letters only, as the converter's do

usage() { sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0; }
usage_error() {
    echo "assetproc-slurm: $*" >&2
    echo "usage: $0 --platform pc|x360|ps3 --outdir DIR [options] INPUT... [-- SBATCH-ARG...] (--help for more)" >&2
    exit 2
}

# Output names of one input: sets map_option (the option word it needs, or empty) and map_names
# (the file names it gives); map_names is empty when no conversion takes the input.
map_input() {
    local name=${1##*/} byteswap=$2 lower stem rest
    lower=${name,,}
    map_option="" map_names=()
    if [ "$byteswap" = 1 ]; then map_option=byteswapgff map_names=("$name"); return; fi
    case $lower in
    *mmh.xml)
        stem=${name%%mmh.xml*}
        map_names=("${stem}mmh" "${stem}phy") ;;
    *msh.xml|*mdi.xml)
        rest=${lower%%.xml*}
        map_option=mmdtogff map_names=("${name:0:${#rest}}") ;;
    *.evt|*.anb) map_names=("$name") ;;
    *.ani.xml)
        stem=${name%%.ani.xml*}
        map_names=("$stem.ani" "$stem.gad") ;;
    esac
}

# ---- one task of the job array: converts every input i with i % tasks == task ----
if [ "${1:-}" = "--task" ]; then
    run=$2
    . "$run/job.env"
    task=${SLURM_ARRAY_TASK_ID:?not a job array task}
    failed=0
    i=0
    while IFS= read -r line; do
        if [ $((i % TASKS)) -eq "$task" ]; then
            input=${line#* }
            map_input "$input" "$BYTESWAP"
            owner_log=0
            if [ -z "${ASSETPROC_LOG+set}" ]; then export ASSETPROC_LOG="$run/$i.log"; owner_log=1; fi
            "$ASSETPROC" -outdir "$OUTDIR/" -platform "$PLATFORM" $map_option "$input" >"$run/$i.out" 2>"$run/$i.err"
            rc=$?
            [ "$owner_log" = 1 ] && unset ASSETPROC_LOG
            if [ "$rc" -eq 0 ]; then
                for n in "${map_names[@]}"; do
                    [ -e "$OUTDIR/$n" ] || { echo "assetproc did not write $OUTDIR/$n" >>"$run/$i.err"; rc=125; }
                done
            fi
            if [ "$rc" -ne 0 ]; then
                # No output of a failed input stays: the next run converts it again.
                # Never the input itself (the converter refuses to replace an input; see -ef).
                for n in "${map_names[@]}"; do [ "$OUTDIR/$n" -ef "$input" ] || rm -f "$OUTDIR/$n"; done
                failed=1
            fi
            echo "$rc" >"$run/$i.status.tmp" && mv "$run/$i.status.tmp" "$run/$i.status"
        fi
        i=$((i + 1))
    done <"$run/inputs"
    exit "$failed"
fi

# ---- submission ----
platform="" outdir="" assetproc="" tasks="" throttle="" byteswap=0 force=0 dry_run=0
inputs=() sbatch_args=()
while [ $# -gt 0 ]; do
    case $1 in
    --platform|--outdir|--assetproc|--tasks|--max-running)
        [ $# -ge 2 ] || { usage_error "$1 takes a value"; } ;;
    esac
    case $1 in
    --platform) platform=${2:-}; shift 2 ;;
    --outdir) outdir=${2:-}; shift 2 ;;
    --assetproc) assetproc=${2:-}; shift 2 ;;
    --tasks) tasks=${2:-}; shift 2 ;;
    --max-running) throttle=${2:-}; shift 2 ;;
    --byteswap) byteswap=1; shift ;;
    --force) force=1; shift ;;
    --dry-run) dry_run=1; shift ;;
    --help|-h) usage ;;
    --) shift; sbatch_args=("$@"); break ;;
    -*) usage_error "unknown option $1" ;;
    *) inputs+=("$1"); shift ;;
    esac
done
case ${platform,,} in pc|x360|ps3) ;; *) usage_error "--platform pc, x360 or ps3" ;; esac
[ -n "$outdir" ] || { usage_error "--outdir is required"; }
[ ${#inputs[@]} -gt 0 ] || { usage_error "no input"; }
for n in "$tasks" "$throttle"; do
    if [ -n "$n" ] && ! [[ $n =~ ^[1-9][0-9]*$ ]]; then usage_error "--tasks and --max-running take a positive number"; fi
done
if [ -z "$assetproc" ]; then
    assetproc=$(command -v assetproc) || { echo "assetproc-slurm: assetproc is not on PATH; use --assetproc" >&2; exit 2; }
fi
[ -x "$assetproc" ] || { echo "assetproc-slurm: $assetproc is not executable" >&2; exit 2; }
assetproc=$(realpath "$assetproc")
outdir=$(realpath -m "$outdir")

# Every input file, with an absolute path (the tasks run in another folder).
files=()
for in in "${inputs[@]}"; do
    if [ -d "$in" ]; then
        while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$(realpath "$in")" -mindepth 1 -maxdepth 1 -type f -print0 | sort -z)
    elif [ -f "$in" ]; then
        files+=("$(realpath -s "$in")")
    else
        echo "assetproc-slurm: no such input: $in" >&2; exit 2
    fi
done

declare -A owner=()
todo=() skipped=0 current=0
for f in "${files[@]}"; do
    case $f in *$'\n'*) echo "assetproc-slurm: a file name with a line break is not supported: $f" >&2; exit 2 ;; esac
    map_input "$f" "$byteswap"
    if [ ${#map_names[@]} -eq 0 ]; then
        echo "skipped (no conversion takes it): $f"
        skipped=$((skipped + 1)); continue
    fi
    stale=$force
    for n in "${map_names[@]}"; do
        if [ -n "${owner[$n]:-}" ]; then
            echo "assetproc-slurm: $f and ${owner[$n]} both give $outdir/$n" >&2; exit 2
        fi
        owner[$n]=$f
        # The same file however named (links, ..): the converter refuses it too.
        if [ "$outdir/$n" = "$f" ] || [ "$outdir/$n" -ef "$f" ]; then
            echo "assetproc-slurm: converting $f would overwrite it" >&2; exit 2
        fi
        if [ ! -e "$outdir/$n" ] || [ "$outdir/$n" -ot "$f" ]; then stale=1; fi
    done
    if [ "$stale" = 1 ]; then
        todo+=("$f")
        [ "$dry_run" = 1 ] && echo "convert $f ->$(printf ' %s' "${map_names[@]}")"
    else
        current=$((current + 1))
    fi
done
echo "assetproc-slurm: ${#todo[@]} to convert, $current up to date, $skipped skipped"
[ ${#todo[@]} -gt 0 ] && [ "$dry_run" = 0 ] || exit 0
mkdir -p "$outdir" || exit 2

rm -rf "$outdir/.assetproc-slurm"
mkdir -p "$outdir/.assetproc-slurm" && run=$(mktemp -d "$outdir/.assetproc-slurm/run.XXXXXX") || exit 2
: "${tasks:=$(( ${#todo[@]} < 100 ? ${#todo[@]} : 100 ))}"
[ "$tasks" -le ${#todo[@]} ] || tasks=${#todo[@]}
{
    printf 'PLATFORM=%q\nOUTDIR=%q\nASSETPROC=%q\nBYTESWAP=%q\nTASKS=%q\n' "${platform,,}" "$outdir" "$assetproc" "$byteswap" "$tasks"
} >"$run/job.env"
for i in "${!todo[@]}"; do printf '%s %s\n' "$i" "${todo[$i]}"; done >"$run/inputs"

sbatch --wait --array="0-$((tasks - 1))${throttle:+%$throttle}" --job-name=assetproc --chdir="$run" \
       --output="$run/slurm-%A_%a.out" "${sbatch_args[@]}" "$0" --task "$run" 2>&1 | tee "$run/sbatch.out"
sbatch_status=${PIPESTATUS[0]}

failed=0
for i in "${!todo[@]}"; do
    f=${todo[$i]}
    if [ ! -f "$run/$i.status" ]; then
        echo "FAILED $f: its task did not finish (see $run/slurm-*.out and sacct)"
        failed=$((failed + 1)); continue
    fi
    rc=$(cat "$run/$i.status")
    [ "$rc" = 0 ] && continue
    failed=$((failed + 1))
    echo "FAILED $f (exit code $rc):"
    sed -e 's/^/    /' -e '$a\' "$run/$i.err"
    [ -s "$run/$i.log" ] && sed -e 's/^/    log: /' -e '$a\' "$run/$i.log"
done
if [ "$failed" -gt 0 ]; then
    echo "assetproc-slurm: $failed of ${#todo[@]} inputs failed; details in $run"
    exit 1
fi
if [ "$sbatch_status" -ne 0 ]; then
    echo "assetproc-slurm: sbatch failed (exit code $sbatch_status); details in $run" >&2
    exit 1
fi
rm -rf "$run"
rmdir "$outdir/.assetproc-slurm" 2>/dev/null
echo "assetproc-slurm: converted ${#todo[@]} inputs"
exit 0
