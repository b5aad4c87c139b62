"""Timing shared by the benchmark scripts."""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def time_run(argv):
    """Wall seconds, CPU seconds (user + system) and peak resident bytes of one run of a
    program; exits the script when the program fails."""
    # Standard error goes to a file: a program that prints more than a pipe holds (the model
    # hierarchy benchmark's warnings) would otherwise wait for a reader that waits for it.
    with tempfile.TemporaryFile() as err_file:
        start = time.perf_counter()
        p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=err_file)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
        p.returncode = 0  # reaped above
        err_file.seek(0)
        err = err_file.read().decode(errors="replace")
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("failed (%d): %s\n%s" % (code, " ".join(argv), err))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024


def converter_and_tokenizer(root, build, no_build):
    """Paths of assetproc and tokenize_only in the build folder; unless no_build, builds them
    first (a fresh folder gets a Release build without the tests; an existing one keeps its
    settings). Exits the script when either is missing."""
    if not no_build:
        fresh = not os.path.exists(os.path.join(build, "CMakeCache.txt"))
        subprocess.run(["cmake", "-S", root, "-B", build] +
                       (["-DCMAKE_BUILD_TYPE=Release", "-DKORDANE_TESTS=OFF"] if fresh else []),
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build, "-j2", "--target", "assetproc", "tokenize_only"],
                       check=True, stdout=subprocess.DEVNULL)
    assetproc = os.path.join(build, "assetproc")
    tokenizer = os.path.join(build, "bench", "tokenize", "tokenize_only")
    for exe in (assetproc, tokenizer):
        if not os.access(exe, os.X_OK):
            sys.exit("missing %s" % exe)
    return assetproc, tokenizer


def against_tokenizer(assetproc, tokenizer, path, folder, rounds, convert_argv, outputs, compare=None):
    """Times, alternating in each of `rounds` rounds, the converter `compare` (when given), the
    tokenizer and `assetproc` over `path`; convert_argv(exe, outdir) is a converter's command.
    Prints the medians of wall and CPU time against the tokenizer's and the peak resident memory
    against the input's size; with `compare`, also its figures and whether both wrote the same
    bytes in the files named `outputs`. The outputs go to folder/out and folder/out-compare."""
    size = os.path.getsize(path)
    out = os.path.join(folder, "out") + os.sep
    other_out = os.path.join(folder, "out-compare") + os.sep
    conv, tok, conv_cpu, tok_cpu, rss = [], [], [], [], []
    other, other_cpu, other_rss = [], [], []
    time_run([tokenizer, path])  # warm the page cache
    for _ in range(rounds):
        if compare:
            w, c, m = time_run(convert_argv(compare, other_out))
            other.append(w)
            other_cpu.append(c)
            other_rss.append(m)
        w, c, _ = time_run([tokenizer, path])
        tok.append(w)
        tok_cpu.append(c)
        w, c, m = time_run(convert_argv(assetproc, out))
        conv.append(w)
        conv_cpu.append(c)
        rss.append(m)
    mt, mc = statistics.median(tok), statistics.median(conv)
    ct, cc = statistics.median(tok_cpu), statistics.median(conv_cpu)
    print("tokenizer only: wall median %.3f s (min %.3f), CPU median %.3f s" % (mt, min(tok), ct))
    print("conversion:     wall median %.3f s (min %.3f), CPU median %.3f s" % (mc, min(conv), cc))
    print("ratio conversion / tokenizer: wall %.2fx (minimums %.2fx), CPU %.2fx"
          % (mc / mt, min(conv) / min(tok), cc / ct))
    print("conversion peak RSS: %.1f MB = %.2fx the input" % (max(rss) / 1e6, max(rss) / size))
    if compare:
        mo, co = statistics.median(other), statistics.median(other_cpu)
        print("compared:       wall median %.3f s (min %.3f), CPU median %.3f s, peak RSS %.1f MB"
              % (mo, min(other), co, max(other_rss) / 1e6))
        print("ratio compared / tokenizer: wall %.2fx (minimums %.2fx), CPU %.2fx"
              % (mo / mt, min(other) / min(tok), co / ct))
        same = True
        for name in outputs:
            with open(os.path.join(out, name), "rb") as f1, open(os.path.join(other_out, name), "rb") as f2:
                same = same and f1.read() == f2.read()
        print("outputs identical: %s" % ("yes" if same else "NO"))
    try:
        print("load average: %.2f %.2f %.2f" % os.getloadavg())
    except OSError:
        pass
