#!/usr/bin/env bash
# scripts/assetproc-slurm.sh on a real one-node Slurm cluster started for the test: munged,
# slurmctld and slurmd with a configuration in a temporary folder (no system service files, free
# ports), all stopped again when the test ends, whatever its outcome. Installs slurm-wlm and
# munge when missing. Over a copy of examples/ plus one broken input it checks
#  - the reported failure (the broken input, the converter's message and log), exit code 1;
#  - the outputs: the same files and bytes as a local `assetproc -indir` run;
#  - the second run: only inputs whose outputs are missing or older than the input are converted,
#    and a run with nothing to convert submits nothing.
# Usage errors are checked first. Prints PASS or FAIL, with the time taken, on its last line; exit code 0 only on PASS.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$(cd "${1:-build}" && pwd)
assetproc=$build/assetproc
start=$SECONDS
. scripts/common.sh
set +e
kordane_install_packages slurm-wlm munge || { echo "FAIL slurm_test: cannot install slurm-wlm and munge"; exit 1; }

D=$(mktemp -d /tmp/kordane-slurm.XXXXXX)
chmod 755 "$D"   # munged wants the folders of its socket searchable by all
# The daemons run in the foreground as children of this script: their ids are known for certain.
pids=()
stop_daemons() {
    local i pid n
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do   # slurmd, slurmctld, then munged
        pid=${pids[$i]}
        kill "$pid" 2>/dev/null || continue
        for n in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    pids=()
}
cleanup() {
    [ -n "${SLURM_CONF:-}" ] && scancel --quiet --name=assetproc 2>/dev/null
    stop_daemons
    rm -rf "$D"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP   # an interrupted test stops its daemons too
failures=0
fail() { echo "slurm: $*" >&2; failures=$((failures + 1)); }
finish() {
    if [ "$failures" -gt 0 ]; then
        for f in "$D"/log/*; do [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
    fi
    trap - EXIT
    cleanup
    # The time includes installing what was missing, starting and stopping the cluster.
    local t=$((SECONDS - start))
    if [ "$failures" -eq 0 ]; then echo "PASS slurm_test: cluster run, failure report, incremental run (${t} s)"; exit 0; fi
    echo "FAIL slurm_test: $failures check(s) failed (${t} s)"; exit 1
}

# ---- usage errors: exit code 2 and a message, at once ----
while IFS='|' read -r args message; do
    # shellcheck disable=SC2086
    out=$(timeout 10 scripts/assetproc-slurm.sh $args 2>&1)
    rc=$?
    [ "$rc" -eq 2 ] && grep -qF -- "$message" <<<"$out" || fail "[$args] gave exit code $rc and [$out], not 2 and [$message]"
done <<'TABLE'
--platform pc --outdir|--outdir takes a value
--platform xbox --outdir o examples|--platform pc, x360 or ps3
--platform pc --outdir o|no input
--platform pc --outdir o --tasks 0 examples|--tasks and --max-running take a positive number
--platform pc --outdir o --assetproc /nonexistent examples|is not executable
--platform pc --outdir o --assetproc /bin/true no-such-file|no such input: no-such-file
TABLE

# ---- the cluster ----
mkdir -p "$D"/{spool,state,log,munge,run}
dd if=/dev/urandom of="$D/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$D/munge/munge.key"
munged --key-file="$D/munge/munge.key" --socket="$D/run/munge.sock" --pid-file="$D/run/munged.pid" \
       --log-file="$D/log/munged.log" --seed-file="$D/munge/seed" -f -F 2>"$D/log/munged.stderr" &
pids+=($!)
for n in $(seq 50); do [ -S "$D/run/munge.sock" ] && break; sleep 0.1; done
[ -S "$D/run/munge.sock" ] || { fail "munged did not start"; finish; }
read -r ctld_port slurmd_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("", 0))
print(*(x.getsockname()[1] for x in s))')
host=$(hostname -s)
cat >"$D/slurm.conf" <<CONF
ClusterName=kordanetest
SlurmctldHost=$host
AuthType=auth/munge
AuthInfo=socket=$D/run/munge.sock
CryptoType=crypto/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmctldPidFile=$D/run/slurmctld.pid
SlurmdPidFile=$D/run/slurmd.pid
SlurmdSpoolDir=$D/spool
StateSaveLocation=$D/state
SlurmctldLogFile=$D/log/slurmctld.log
SlurmdLogFile=$D/log/slurmd.log
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=main Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$D/slurm.conf
slurmctld -D -f "$SLURM_CONF" >"$D/log/slurmctld.stderr" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" >"$D/log/slurmd.stderr" 2>&1 &
pids+=($!)
for n in $(seq 60); do
    [ "$(sinfo -h -o %T 2>/dev/null)" = idle ] && break
    sleep 0.5
done
[ "$(sinfo -h -o %T 2>/dev/null)" = idle ] || { fail "the node did not become idle"; finish; }
for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null || { fail "a daemon ended at start ($pid)"; finish; }; done
echo "slurm_test: cluster up after $((SECONDS - start)) s" >&2

# ---- run 1: the examples plus one broken input ----
in=$D/in out=$D/shared/out state=$D/shared/state
mkdir -p "$in" "$D/good"
cp examples/* "$in/"
cp examples/* "$D/good/"
printf '<Events>\n<Evnt/></Events>\n' >"$in/broken.evt"
slurm() { "$root/scripts/assetproc-slurm.sh" --platform x360 --outdir "$out" --state "$state" --assetproc "$assetproc" "$@"; }
slurm --tasks 2 "$in" >"$D/run1.log" 2>&1
rc=$?
[ -n "${KORDANE_SLURM_SHOW:-}" ] && cat "$D/run1.log" >&2
[ "$rc" -eq 1 ] || fail "run 1 exited with $rc, not 1"
[ "$(grep -c '^FAILED ' "$D/run1.log")" -eq 1 ] || fail "run 1 did not report exactly one failure"
grep -qF "FAILED $in/broken.evt (exit code 1):" "$D/run1.log" || fail "run 1 does not name broken.evt"
grep -qF "Failed to process file [$in/broken.evt]" "$D/run1.log" || fail "run 1 lacks the converter's message"
grep -qF "broken.evt:2:1: error: Unrecognized tag [Evnt] at line 2" "$D/run1.log" || fail "run 1 lacks the reason with its line"
grep -qF "WARNINGS $in/lamp_post.mmh.xml:" "$D/run1.log" || fail "run 1 does not report the warnings of a converted input"
grep -qF "skipped (no conversion takes it): $in/readme.txt" "$D/run1.log" || fail "run 1 does not list readme.txt as skipped"
[ ! -e "$out/broken.evt" ] || fail "run 1 left an output for broken.evt"
[ -n "$(ls "$state"/runs/run.*/*.err 2>/dev/null)" ] || fail "run 1 kept no run folder"
run1=$(ls -d "$state"/runs/run.* | head -n 1)
python3 -c '
import json, sys
doc = json.load(open(sys.argv[1]))
names = [i["input"].rsplit("/", 1)[-1] for i in doc["inputs"]]
assert doc["summary"]["failed"] == 1 and doc["summary"]["converted"] == len(names) - 1, doc["summary"]
assert "broken.evt" in names and "walk.ani.xml" in names, names
' "$run1/report.json" || fail "run 1's report.json does not hold every input"
[ "$failures" -eq 0 ] || cat "$D/run1.log" >&2

"$assetproc" -outdir "$D/local" -platform x360 mmdtogff -indir "$D/good" >"$D/local.log" 2>&1 ||
    { cat "$D/local.log" >&2; fail "the local run failed"; }
(cd "$D/local" && find . -type f | sort) >"$D/local.list"
(cd "$out" && find . -type f -print | sort) >"$D/out.list"
diff "$D/local.list" "$D/out.list" >&2 || fail "the cluster wrote other files than the local run"
while read -r f; do cmp -s "$D/local/$f" "$out/$f" || fail "$f differs from the local run"; done <"$D/local.list"

# What is current is decided by the cache key, not by times: touching an export changes nothing,
# changing its bytes does.
stamps() { (cd "$out" && find . -type f -printf '%p %T@\n' | sort); }
stamps >"$D/stamps1"
cp examples/footsteps.evt "$in/broken.evt"
touched=$(cd "$in" && ls -- *.ani.xml | head -n 1)
edited=$(cd "$in" && ls -- *.ani.xml | tail -n 1)
sleep 0.05
touch "$in/$touched"
printf '<!-- edited -->\n' >>"$in/$edited"
slurm "$in" -- --partition=no-such-partition >"$D/refused.log" 2>&1 && fail "a refused submission succeeded"
[ "$(grep -c '^FAILED .*: its task did not finish' "$D/refused.log")" -eq 2 ] ||
    { cat "$D/refused.log" >&2; fail "a refused submission did not report both inputs"; }
grep -q "invalid partition" "$D/refused.log" || fail "a refused submission does not show sbatch's message"
stamps >"$D/stamps1b"
cmp -s "$D/stamps1" "$D/stamps1b" || fail "a refused submission changed outputs"
slurm "$in" -- --partition=main >"$D/run2.log" 2>&1 || { cat "$D/run2.log" >&2; fail "run 2 failed"; }
inputs=$(find "$in" -maxdepth 1 -type f ! -name readme.txt | wc -l)
grep -q "^assetproc-slurm: 2 to convert, $((inputs - 2)) up to date, 1 skipped" "$D/run2.log" ||
    { cat "$D/run2.log" >&2; fail "run 2 did not submit exactly broken.evt and $edited"; }
stamps >"$D/stamps2"
changed=$(join -a 2 "$D/stamps1" "$D/stamps2" | awk '$2 != $3 { print $1 }' | tr '\n' ' ')
stem=${edited%.ani.xml}
[ "$changed" = "./broken.evt ./$stem.ani ./$stem.gad " ] || fail "run 2 rewrote [$changed], not broken.evt, $stem.ani and $stem.gad"
cmp -s "$D/local/footsteps.evt" "$out/broken.evt" || fail "the mended broken.evt differs from the local conversion"

slurm "$in" >"$D/run3.log" 2>&1 || fail "run 3 failed"
grep -q "^assetproc-slurm: 0 to convert" "$D/run3.log" || { cat "$D/run3.log" >&2; fail "run 3 found work"; }

# Another platform into the same folder: every input, whatever the files' times say.
"$root/scripts/assetproc-slurm.sh" --platform ps3 --outdir "$out" --state "$state" --assetproc "$assetproc" --dry-run "$in" \
    >"$D/ps3.log" 2>&1 || fail "the ps3 dry run failed"
grep -q "^assetproc-slurm: $inputs to convert, 0 up to date" "$D/ps3.log" || { cat "$D/ps3.log" >&2; fail "a platform change was not noticed"; }

# Two runs into one folder at once: each keeps its own state; both succeed.
mkdir -p "$D/in2/sub"
cp examples/footsteps.evt "$D/in2/-odd name.evt"
cp examples/locomotion.anb "$D/in2/sub/deep.anb"
out2=$D/shared/out2
"$root/scripts/assetproc-slurm.sh" --platform pc --outdir "$out2" --state "$state" --assetproc "$assetproc" "$in" >"$D/c1.log" 2>&1 &
c1=$!
"$root/scripts/assetproc-slurm.sh" --platform pc --outdir "$out2" --state "$state" --assetproc "$assetproc" -r "$D/in2" >"$D/c2.log" 2>&1 &
c2=$!
wait "$c1" || { cat "$D/c1.log" >&2; fail "the first of two concurrent runs failed"; }
wait "$c2" || { cat "$D/c2.log" >&2; fail "the second of two concurrent runs failed"; }
[ -f "$out2/-odd name.evt" ] || fail "an input named with a dash and a blank was not converted"
[ -f "$out2/deep.anb" ] || fail "-r did not find the input of a subfolder"

# --no-wait: the run's id now, its report later.
printf '<!-- again -->\n' >>"$D/in2/-odd name.evt"
"$root/scripts/assetproc-slurm.sh" --platform pc --outdir "$out2" --state "$state" --assetproc "$assetproc" --no-wait -r "$D/in2" \
    >"$D/nowait.log" 2>&1 || { cat "$D/nowait.log" >&2; fail "a --no-wait submission failed"; }
later=$(sed -n 's/^assetproc-slurm: submitted; collect with: .* report //p' "$D/nowait.log")
[ -n "$later" ] || { cat "$D/nowait.log" >&2; fail "--no-wait printed no run"; }
for n in $(seq 120); do
    "$root/scripts/assetproc-slurm.sh" report "$later" >"$D/later.log" 2>&1
    rc=$?
    [ "$rc" -ne 3 ] && break
    sleep 0.5
done
[ "$rc" -eq 0 ] || { cat "$D/later.log" >&2; fail "report after --no-wait exited with $rc"; }
grep -q "^assetproc-slurm: converted 1 inputs" "$D/later.log" || { cat "$D/later.log" >&2; fail "report after --no-wait is wrong"; }
finish
