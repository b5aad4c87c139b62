#!/usr/bin/env bash
# Converts exported assets on a Slurm cluster: one job array, each task converting its share of
# the inputs with assetproc, one input per call, so that every failure is reported.
#
#   scripts/assetproc-slurm.sh --platform pc|x360|ps3 --outdir DIR [options] INPUT... [-- SBATCH-ARG...]
#   scripts/assetproc-slurm.sh report RUN
#
# INPUT is a file or a folder (its files; with -r also those of its subfolders). DIR, the inputs,
# the state folder, the cache and the converter must be reachable under the same paths from every
# node (shared storage). Options:
#   --assetproc PATH  the converter (default: assetproc from PATH)
#   --tasks N         tasks of the job array (default: one per input, at most 100); inputs are
#                     shared out by size, largest first, each to the task with the least bytes
#   --byteswap        byte-swap finished GFF files (every input keeps its name)
#   --max-running N   at most N tasks at a time (the job array's own throttle, --array=...%N)
#   --cache LOCATION  the conversion cache the tasks use and that decides what is current
#                     (default: ASSETPROC_CACHE, else STATE/cache)
#   --state DIR       where runs keep their files (default: ASSETPROC_SLURM_STATE, else
#                     ~/.assetproc-slurm); each run has a folder of its own, STATE/runs/RUN
#   -r                search folders recursively
#   --force           convert every input, also those whose outputs are current
#   --no-wait         submit, print the run's id and return; `report RUN` collects the result
#   --dry-run         print "convert INPUT -> OUTPUT..." for every input that would be converted,
#                     submit nothing
# Arguments after `--` go to sbatch as they are, after the script's own (--array, --wait,
# --job-name, --chdir, --output): partition, time limit, memory, account, requeueing. Scheduling,
# limits and retries are Slurm's; the script adds none of its own.
#
# Which inputs need converting is the converter's answer (`assetproc -plan`): those whose outputs
# are missing or are not the bytes the cache holds for the input's key now. The key covers the
# input's bytes and name, the platform, the option words and the converter itself, so another
# platform, a changed export or a new (or older) converter all count, whatever the files' times
# say. Inputs no conversion takes are listed as skipped. When nothing needs converting, nothing
# is submitted.
#
# A run keeps in its folder the input list, and per input N.status (the converter's exit code),
# N.err (what it printed on standard error), N.json (its report) and N.log (its log, unless
# ASSETPROC_LOG is set), plus Slurm's slurm-JOB_TASK.out; `report RUN` prints every failed input
# with the converter's messages and every input's warnings, writes RUN/report.json (the tasks'
# reports merged, inputs in order) and exits 1 when any input failed or did not finish, 3 while
# the job is still running, 0 otherwise. Runs never touch each other's folders; old ones can be
# removed by hand. Without --no-wait the script waits for the job and then reports. Outputs are
# removed only for an input whose own conversion failed (never the input itself). Exit code 2
# for a usage error.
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

# ---- one task of the job array: converts the inputs the split gave it ----
if [ "${1:-}" = "--task" ]; then
    run=$2
    # A run folder that is gone (or not whole) ends the task without touching any output.
    [ -f "$run/job.env" ] && [ -f "$run/inputs" ] || { echo "assetproc-slurm: run folder $run is gone" >&2; exit 1; }
    . "$run/job.env" || exit 1
    task=${SLURM_ARRAY_TASK_ID:?not a job array task}
    failed=0
    while IFS= read -r -d '' record; do
        i=${record%% *} rest=${record#* }
        owner=${rest%% *} input=${rest#* }
        [ "$owner" = "$task" ] || continue
        map_input "$input" "$BYTESWAP"
        owner_log=0
        if [ -z "${ASSETPROC_LOG+set}" ]; then export ASSETPROC_LOG="$run/$i.log"; owner_log=1; fi
        "$ASSETPROC" -outdir "$OUTDIR/" -platform "$PLATFORM" -cache "$CACHE" -report "$run/$i.json" $map_option \
            -- "$input" >"$run/$i.out" 2>"$run/$i.err"
        rc=$?
        [ "$owner_log" = 1 ] && unset ASSETPROC_LOG
        if [ "$rc" -eq 0 ]; then
            for n in "${map_names[@]}"; do
                [ -e "$OUTDIR/$n" ] || { echo "assetproc did not write $OUTDIR/$n" >>"$run/$i.err"; rc=125; }
            done
        fi
        if [ "$rc" -eq 1 ] || [ "$rc" -eq 125 ]; then
            # This input's own conversion failed: none of its outputs stays (the next run converts
            # it again), and never the input itself.
            for n in "${map_names[@]}"; do [ "$OUTDIR/$n" -ef "$input" ] || rm -f "$OUTDIR/$n"; done
        fi
        [ "$rc" -eq 0 ] || failed=1
        echo "$rc" >"$run/$i.status.tmp" && mv "$run/$i.status.tmp" "$run/$i.status"
    done <"$run/inputs"
    exit "$failed"
fi

# ---- report RUN: what a run did ----
report() {
    local run=$1 finished=${2:-0} failed=0 unfinished=0 running=0 total=0
    [ -d "$run" ] || run=${ASSETPROC_SLURM_STATE:-$HOME/.assetproc-slurm}/runs/$1
    [ -f "$run/inputs" ] || { echo "assetproc-slurm: no run $1" >&2; return 2; }
    local job="" missing=0
    [ -f "$run/job.id" ] && job=$(cat "$run/job.id")
    while IFS= read -r -d '' record; do
        [ -f "$run/${record%% *}.status" ] || missing=1
    done <"$run/inputs"
    # Still running: an input without its status while the job is pending or running (after
    # `sbatch --wait` returned, the job is finished whatever squeue still shows).
    if [ "$finished" = 0 ] && [ "$missing" = 1 ] && [ -n "$job" ] && command -v squeue >/dev/null &&
       [ -n "$(squeue -h -j "$job" -t PENDING,RUNNING,CONFIGURING,REQUEUED,RESIZING,SUSPENDED 2>/dev/null)" ]; then
        running=1
    fi
    while IFS= read -r -d '' record; do
        local i=${record%% *} rest=${record#* }
        local f=${rest#* }
        total=$((total + 1))
        if [ ! -f "$run/$i.status" ]; then
            if [ "$running" = 1 ]; then continue; fi
            echo "FAILED $f: its task did not finish (see $run/slurm-*.out and sacct)"
            unfinished=$((unfinished + 1)); continue
        fi
        local rc
        rc=$(cat "$run/$i.status")
        if [ "$rc" = 0 ]; then
            if grep -q ': warning: ' "$run/$i.err" 2>/dev/null; then
                echo "WARNINGS $f:"
                grep ': warning: ' "$run/$i.err" | sed -e 's/^/    /'
            fi
            continue
        fi
        failed=$((failed + 1))
        echo "FAILED $f (exit code $rc):"
        sed -e 's/^/    /' -e '$a\' "$run/$i.err"
        [ -s "$run/$i.log" ] && sed -e 's/^/    log: /' -e '$a\' "$run/$i.log"
    done <"$run/inputs"
    # The tasks' reports, merged in input order.
    python3 - "$run" <<'PY' || echo "assetproc-slurm: could not write $run/report.json" >&2
import json, os, sys
run = sys.argv[1]
records = open(os.path.join(run, "inputs"), "rb").read().split(b"\0")
inputs, summary = [], {"converted": 0, "skipped": 0, "failed": 0, "not_run": 0}
settings = None
for rec in records:
    if not rec:
        continue
    i, _, rest = rec.partition(b" ")
    _, _, name = rest.partition(b" ")
    entry = None
    try:
        with open(os.path.join(run, i.decode() + ".json"), encoding="utf-8") as f:
            doc = json.load(f)
        settings = settings or doc.get("settings")
        entry = doc["inputs"][0]
    except (OSError, ValueError, KeyError, IndexError):
        entry = {"input": name.decode("utf-8", "replace"), "processor": None, "status": "not run",
                 "outputs": [], "diagnostics": [], "seconds": 0}
    summary[entry["status"].replace(" ", "_")] = summary.get(entry["status"].replace(" ", "_"), 0) + 1
    inputs.append(entry)
out = {"run": os.path.basename(run.rstrip("/")), "settings": settings, "inputs": inputs, "summary": summary}
tmp = os.path.join(run, "report.json.tmp")
with open(tmp, "w", encoding="utf-8") as f:
    json.dump(out, f, indent=2)
    f.write("\n")
os.replace(tmp, os.path.join(run, "report.json"))
PY
    if [ "$running" = 1 ]; then
        echo "assetproc-slurm: run $(basename "$run") (job $job) is still running; report again later"
        return 3
    fi
    if [ $((failed + unfinished)) -gt 0 ]; then
        echo "assetproc-slurm: $((failed + unfinished)) of $total inputs failed; details in $run (report.json)"
        return 1
    fi
    echo "assetproc-slurm: converted $total inputs; report in $run/report.json"
    return 0
}

if [ "${1:-}" = "report" ]; then
    [ $# -eq 2 ] || usage_error "report takes one run"
    report "$2"
    exit $?
fi

# ---- submission ----
platform="" outdir="" assetproc="" tasks="" throttle="" byteswap=0 force=0 dry_run=0 recursive=0 wait=1
cache=${ASSETPROC_CACHE:-} state=${ASSETPROC_SLURM_STATE:-$HOME/.assetproc-slurm}
inputs=() sbatch_args=()
while [ $# -gt 0 ]; do
    case $1 in
    --platform|--outdir|--assetproc|--tasks|--max-running|--cache|--state)
        [ $# -ge 2 ] || { usage_error "$1 takes a value"; } ;;
    esac
    case $1 in
    --platform) platform=${2:-}; shift 2 ;;
    --outdir) outdir=${2:-}; shift 2 ;;
    --assetproc) assetproc=${2:-}; shift 2 ;;
    --tasks) tasks=${2:-}; shift 2 ;;
    --max-running) throttle=${2:-}; shift 2 ;;
    --cache) cache=${2:-}; shift 2 ;;
    --state) state=${2:-}; shift 2 ;;
    --byteswap) byteswap=1; shift ;;
    --force) force=1; shift ;;
    --dry-run) dry_run=1; shift ;;
    --no-wait) wait=0; shift ;;
    -r) recursive=1; shift ;;
    --help|-h) usage ;;
    --) shift; sbatch_args=("$@"); break ;;
    -*) if [ -e "$1" ]; then inputs+=("$1"); shift; else usage_error "unknown option $1"; fi ;;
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
outdir=$(realpath -m -- "$outdir")
state=$(realpath -m -- "$state")
[ -n "$cache" ] || cache=$state/cache
case $cache in http://*|https://*) ;; *) cache=$(realpath -m -- "$cache") ;; esac

# Every input file, with an absolute path (the tasks run in another folder).
files=()
depth=(-maxdepth 1)
[ "$recursive" = 1 ] && depth=()
for in in "${inputs[@]}"; do
    if [ -d "$in" ]; then
        while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$(realpath -- "$in")" -mindepth 1 "${depth[@]}" -type f -print0 | sort -z)
    elif [ -f "$in" ]; then
        files+=("$(realpath -s -- "$in")")
    else
        echo "assetproc-slurm: no such input: $in" >&2; exit 2
    fi
done

declare -A owner=()
convertible=() skipped=0
for f in "${files[@]}"; do
    map_input "$f" "$byteswap"
    if [ ${#map_names[@]} -eq 0 ]; then
        echo "skipped (no conversion takes it): $f"
        skipped=$((skipped + 1)); continue
    fi
    for n in "${map_names[@]}"; do
        if [ -n "${owner[$n]:-}" ]; then
            echo "assetproc-slurm: $f and ${owner[$n]} both give $outdir/$n" >&2; exit 2
        fi
        owner[$n]=$f
        # The same file however named (links, ..): the converter refuses it too.
        if [ "$outdir/$n" = "$f" ] || [ "$outdir/$n" -ef "$f" ]; then
            echo "assetproc-slurm: converting $f would overwrite it" >&2; exit 2
        fi
    done
    convertible+=("$f")
done

# What is not current, by the converter's own key.
todo=()
if [ ${#convertible[@]} -gt 0 ]; then
    if [ "$force" = 1 ]; then
        todo=("${convertible[@]}")
    else
        option=mmdtogff
        [ "$byteswap" = 1 ] && option=byteswapgff
        plan_err=$(mktemp)
        while IFS= read -r -d '' f; do todo+=("$f"); done < <(
            "$assetproc" -plan -print0 -outdir "$outdir/" -platform "${platform,,}" -cache "$cache" $option -- "${convertible[@]}" 2>"$plan_err")
        [ -s "$plan_err" ] && cat "$plan_err" >&2
        rm -f "$plan_err"
    fi
fi
current=$(( ${#convertible[@]} - ${#todo[@]} ))
echo "assetproc-slurm: ${#todo[@]} to convert, $current up to date, $skipped skipped"
if [ "$dry_run" = 1 ]; then
    for f in "${todo[@]}"; do
        map_input "$f" "$byteswap"
        echo "convert $f ->$(printf ' %s' "${map_names[@]}")"
    done
    exit 0
fi
[ ${#todo[@]} -gt 0 ] || exit 0
mkdir -p -- "$outdir" "$state/runs" || exit 2
run=$(mktemp -d "$state/runs/run.XXXXXX") || exit 2
: "${tasks:=$(( ${#todo[@]} < 100 ? ${#todo[@]} : 100 ))}"
[ "$tasks" -le ${#todo[@]} ] || tasks=${#todo[@]}
{
    printf 'PLATFORM=%q\nOUTDIR=%q\nASSETPROC=%q\nBYTESWAP=%q\nCACHE=%q\n' "${platform,,}" "$outdir" "$assetproc" "$byteswap" "$cache"
} >"$run/job.env"
# The split: largest input first, each to the task with the fewest bytes so far.
load=()
for ((t = 0; t < tasks; t++)); do load[t]=0; done
order=()
while IFS= read -r -d '' line; do order+=("${line#* }"); done < <(
    for i in "${!todo[@]}"; do printf '%s %s\0' "$(stat -c %s -- "${todo[$i]}")" "$i"; done | sort -z -n -r)
declare -A task_of=()
for i in "${order[@]}"; do
    best=0
    for ((t = 1; t < tasks; t++)); do [ "${load[t]}" -lt "${load[best]}" ] && best=$t; done
    task_of[$i]=$best
    load[best]=$(( ${load[best]} + $(stat -c %s -- "${todo[$i]}") ))
done
for i in "${!todo[@]}"; do printf '%s %s %s\0' "$i" "${task_of[$i]}" "${todo[$i]}"; done >"$run/inputs"

wait_args=(--wait)
[ "$wait" = 0 ] && wait_args=()
sbatch --parsable "${wait_args[@]}" --array="0-$((tasks - 1))${throttle:+%$throttle}" --job-name=assetproc --chdir="$run" \
       --output="$run/slurm-%A_%a.out" "${sbatch_args[@]}" "$0" --task "$run" >"$run/sbatch.out" 2>&1 &
sbatch_pid=$!
# The job's id, as soon as sbatch prints it (also while it waits).
for _ in $(seq 100); do
    job=$(head -n 1 "$run/sbatch.out" 2>/dev/null | grep -o '^[0-9]*' || true)
    [ -n "$job" ] && break
    kill -0 "$sbatch_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "${job:-}" ] && echo "$job" >"$run/job.id"
wait "$sbatch_pid"
sbatch_status=$?
cat "$run/sbatch.out"
echo "assetproc-slurm: run $(basename "$run")${job:+ (job $job)}"
if [ "$wait" = 0 ]; then
    [ "$sbatch_status" -eq 0 ] || { echo "assetproc-slurm: sbatch failed (exit code $sbatch_status)" >&2; exit 1; }
    echo "assetproc-slurm: submitted; collect with: $0 report $run"
    exit 0
fi
report "$run" 1
status=$?
if [ "$status" -eq 0 ] && [ "$sbatch_status" -ne 0 ]; then
    echo "assetproc-slurm: sbatch failed (exit code $sbatch_status); details in $run" >&2
    status=1
fi
exit "$status"
