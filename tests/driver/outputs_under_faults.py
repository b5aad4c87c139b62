#!/usr/bin/env python3
"""Outputs under faults outside the input, through the built assetproc:

- SIGTERM, SIGINT and SIGHUP while a model hierarchy's pair is being written: the process ends by
  the signal (status 128 + signal) and leaves no NAME.tmp-PID-N file; the outputs are either both
  the previous ones or both new (a bounded number of rounds, the signal sent the moment a temporary
  file shows up, or after a spread of delays).
- With -jobs 2 the signal reaches the workers too: nothing is left behind either.
- The output group's lock (NAME.tmp-lock, flock), held by this test: the conversion waits for it and
  puts nothing in place meanwhile; released, the conversion lands and removes the lock file.
- Temporary files of a process that no longer exists are removed when a conversion next writes in
  their folder (once they are a minute old); those of a live process, or recent ones, stay.
- -indir never takes the converter's own files (NAME.tmp-PID-N, NAME.tmp-lock) as inputs.

usage: outputs_under_faults.py ASSETPROC
"""
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROUNDS = 12          # signal rounds per signal; each takes well under a second
WAIT_LIMIT = 20.0    # seconds any single run may take


def hierarchy(count):
    """A model hierarchy whose two outputs take a few milliseconds to write."""
    parts = ['<ModelHierarchy Name="m">']
    for i in range(count):
        parts.append('<MeshHierarchy Name="h%d"><Translation>1 2 3 1</Translation>'
                     '<CollisionObject><Shape Name="s%d" Type="Sphere" Radius="1" Position="0 0 0 1" '
                     'Rotation="0 0 0 1" CollisionGroup="None"/></CollisionObject></MeshHierarchy>' % (i, i))
    parts.append('</ModelHierarchy>')
    return '\n'.join(parts)


def temporaries(folder):
    return sorted(n for n in os.listdir(folder) if '.tmp-' in n)


def platform_of(path):
    with open(path, 'rb') as f:
        return f.read(12)[8:12]


def run(argv, **kw):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT_LIMIT, **kw)


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print('FAIL: ' + message)


def signal_rounds(assetproc, work):
    src = os.path.join(work, 'pair.mmh.xml')
    with open(src, 'w') as f:
        f.write(hierarchy(6000))
    out = os.path.join(work, 'out')
    os.makedirs(out, exist_ok=True)
    # Previous outputs of the other byte order: a mixed pair would show.
    r = run([assetproc, '-outdir', out, '-platform', 'x360', src])
    check(r.returncode == 0, 'the first conversion failed: %r' % r.stderr[-300:])
    start = time.monotonic()
    run([assetproc, '-outdir', os.path.join(work, 'timing'), src])
    duration = max(time.monotonic() - start, 0.01)
    stopped = 0
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        for k in range(ROUNDS):
            platform = 'pc' if k % 2 == 0 else 'x360'
            p = subprocess.Popen([assetproc, '-outdir', out, '-platform', platform, src],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if k % 3 == 0:
                # The moment a temporary file shows up (bounded by the process's end).
                deadline = time.monotonic() + WAIT_LIMIT
                while p.poll() is None and time.monotonic() < deadline and not temporaries(out):
                    pass
            else:
                time.sleep(duration * (k % 6) / 6.0)
            p.send_signal(sig)
            code = p.wait(timeout=WAIT_LIMIT)
            check(code in (0, -sig), '%s round %d: the process ended with %d' % (sig.name, k, code))
            stopped += code == -sig
            left = temporaries(out)
            check(not left, '%s round %d left %s' % (sig.name, k, left))
            for n in left:
                os.unlink(os.path.join(out, n))
            mmh, phy = platform_of(os.path.join(out, 'pair.mmh')), platform_of(os.path.join(out, 'pair.phy'))
            check(mmh == phy, '%s round %d: a %r .mmh beside a %r .phy' % (sig.name, k, mmh, phy))
    check(stopped > 0, 'no round was ended by its signal (the conversion always finished first)')
    # The exit status a shell reports: 128 + signal.
    shell = run(['/bin/sh', '-c', '"$0" -outdir "$1" "$2" & kill -TERM $!; wait $!; echo $?', assetproc, out, src])
    status = int(shell.stdout.strip() or b'-1')
    check(status in (0, 143), 'the shell saw status %d after SIGTERM (0 or 143 expected)' % status)


def workers_follow_the_signal(assetproc, work):
    folder = os.path.join(work, 'many')
    os.makedirs(folder, exist_ok=True)
    for i in range(8):
        with open(os.path.join(folder, 'm%d.mmh.xml' % i), 'w') as f:
            f.write(hierarchy(3000))
    out = os.path.join(work, 'many-out')
    os.makedirs(out, exist_ok=True)
    for k in range(4):
        p = subprocess.Popen([assetproc, '-outdir', out, '-jobs', '2', '-indir', folder],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + WAIT_LIMIT
        while p.poll() is None and time.monotonic() < deadline and not temporaries(out):
            pass
        p.send_signal(signal.SIGTERM)
        code = p.wait(timeout=WAIT_LIMIT)
        time.sleep(0.2)  # the workers end by the same signal
        check(code in (0, -signal.SIGTERM), '-jobs 2 round %d: the run ended with %d' % (k, code))
        left = temporaries(out)
        check(not left, '-jobs 2 round %d left %s' % (k, left))
        for n in left:
            os.unlink(os.path.join(out, n))


def contended_lock(assetproc, work):
    src = os.path.join(work, 'locked.mmh.xml')
    with open(src, 'w') as f:
        f.write(hierarchy(10))
    out = os.path.join(work, 'locked-out')
    os.makedirs(out, exist_ok=True)
    lock_path = os.path.join(out, 'locked.mmh.tmp-lock')
    fd = os.open(lock_path, os.O_RDWR | os.O_CREAT, 0o666)
    fcntl.flock(fd, fcntl.LOCK_EX)
    p = subprocess.Popen([assetproc, '-outdir', out, src], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    time.sleep(0.5)
    check(p.poll() is None, 'the conversion did not wait for the held lock (ended with %r)' % p.poll())
    check(not os.path.exists(os.path.join(out, 'locked.mmh')) and not os.path.exists(os.path.join(out, 'locked.phy')),
          'outputs were put in place while another process held their lock')
    fcntl.flock(fd, fcntl.LOCK_UN)
    os.close(fd)
    code = p.wait(timeout=WAIT_LIMIT)
    check(code == 0, 'the conversion failed after the lock was released: %r' % p.stderr.read()[-300:])
    check(os.path.exists(os.path.join(out, 'locked.mmh')) and os.path.exists(os.path.join(out, 'locked.phy')),
          'the pair did not land after the lock was released')
    check(not os.path.exists(lock_path), 'the lock file stayed behind')
    check(not temporaries(out), 'temporary files stayed behind: %s' % temporaries(out))


def stale_temporaries(assetproc, work):
    out = os.path.join(work, 'stale-out')
    os.makedirs(out, exist_ok=True)
    dead = subprocess.Popen(['/bin/true'])
    dead.wait()
    old = time.time() - 600
    names = {
        'gone.evt.tmp-%d-1' % dead.pid: True,             # its process ended long ago: removed
        'gone.mmh.old.tmp-%d-7' % dead.pid: True,
        'fresh.evt.tmp-%d-2' % dead.pid: False,           # written a moment ago: kept
        'alive.evt.tmp-%d-3' % os.getpid(): False,        # its process runs: kept
        'notours.tmp-x-1': False,                         # not the converter's form: kept
    }
    for n in names:
        with open(os.path.join(out, n), 'w') as f:
            f.write('partial')
        if not n.startswith('fresh'):
            os.utime(os.path.join(out, n), (old, old))
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'examples', 'footsteps.evt')
    r = run([assetproc, '-outdir', out, src])
    check(r.returncode == 0, 'the conversion beside stale files failed: %r' % r.stderr[-300:])
    for n, removed in names.items():
        exists = os.path.exists(os.path.join(out, n))
        check(exists != removed, '%s was %s' % (n, 'kept' if exists else 'removed'))
    # Not one of its inputs either.
    folder = os.path.join(work, 'indir')
    os.makedirs(folder, exist_ok=True)
    shutil.copy(src, os.path.join(folder, 'footsteps.evt'))
    shutil.copy(src, os.path.join(folder, 'footsteps.evt.tmp-%d-4' % dead.pid))
    shutil.copy(src, os.path.join(folder, 'footsteps.evt.tmp-lock'))
    r = run([assetproc, '-outdir', os.path.join(work, 'indir-out'), '-indir', folder])
    check(r.returncode == 0 and r.stdout.count(b'Processing [') == 1,
          '-indir took the converter\'s own files as inputs: %r' % r.stdout)


def main():
    assetproc = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix='assetproc-faults-')
    try:
        signal_rounds(assetproc, work)
        workers_follow_the_signal(assetproc, work)
        contended_lock(assetproc, work)
        stale_temporaries(assetproc, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print('%d failure(s)' % len(failures))
        return 1
    print('outputs under faults: all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
